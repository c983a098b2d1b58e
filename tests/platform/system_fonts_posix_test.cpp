// What fontconfig's side promises beyond the shared expectations: fonts are taken greedily, the
// one with the most still-missing characters first. (On Windows the system's fallback goes first.)
#include "platform/system_fonts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "platform/char_set.h"

namespace tirzel::platform {
namespace {

TEST(FontsCovering, TakesTheFontWithTheMostMissingCharactersFirst) {
    struct Case {
        const char* name;
        std::u32string asked;
    };
    const Case cases[] = {
        // The sans-serif default sorts first and has the Cyrillic, but the Han font has it all.
        {"cyrillic_and_han", U"\u041E\u0448\u0438\u0431\u043A\u0430: \u62D2\u7EDD\u8BBF\u95EE"},
        {"more_han_than_armenian", U"\u62D2\u7EDD\u8BBF A \u0531\u0532"},
        {"more_armenian_than_han", U"\u0531\u0532\u0533\u0534 \u62D2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<FontFile> fonts = fonts_covering(c.asked);
        std::u32string missing = sorted_unique(c.asked);
        for (std::size_t k = 0; k < fonts.size(); ++k) {
            const std::size_t taken = count_common(fonts[k].covers, missing);
            for (std::size_t later = k + 1; later < fonts.size(); ++later) {
                EXPECT_GE(taken, count_common(fonts[later].covers, missing))
                    << fonts[k].family << " taken before " << fonts[later].family;
            }
            missing = without(missing, fonts[k].covers);
        }
        EXPECT_FALSE(fonts.empty());
    }
}

}  // namespace
}  // namespace tirzel::platform
