// fonts_covering against the machine's installed fonts: together the fonts cover what some font
// has, each one adds something, and each file is one stb_truetype (so the font atlas) can read.
#include "platform/system_fonts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "platform/char_set.h"

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include "imstb_truetype.h"

namespace tirzel::platform {
namespace {

// `uncoverable` holds what no font anywhere has (unassigned code points); every other asked
// character is one the machine's fonts (DejaVu and WenQuanYi Micro Hei here, more on Windows)
// have.
struct Case {
    const char* name;
    std::u32string asked;
    std::u32string uncoverable;
};

std::vector<Case> cases() {
    return {
        {"chinese", U"\u62D2\u7EDD\u8BBF\u95EE", U""},
        {"japanese_kana", U"\u30A2\u30AF\u30BB\u30B9\u3067\u304D\u307E\u305B\u3093", U""},
        {"korean_hangul", U"\uC561\uC138\uC2A4\uAC00 \uAC70\uBD80\uB428", U""},
        {"cyrillic", U"\u041E\u0448\u0438\u0431\u043A\u0430 \u0434\u043E\u0441\u0442\u0443\u043F\u0430", U""},
        {"mixed_with_unassigned", U"\u041E\u0448\u0438\u0431\u043A\u0430: \u62D2\u7EDD\u8BBF\u95EE \u0378", U"\u0378"},
        // Two fonts here: the Han font has the Latin letter and the space too, but not Armenian.
        {"han_then_armenian", U"\u62D2\u7EDD\u8BBF A \u0531\u0532", U""},
        {"repeated_and_unordered", U"\u8BBF\u8BBFA\u62D2\u0428\u62D2\uAC00A", U""},
        {"beyond_the_basic_plane", U"\U0001F600\u62D2", U""},
        {"supplementary_plane_unassigned", U"\U0003FFFD\u0378", U"\U0003FFFD\u0378"},
        {"only_unassigned", U"\u0378", U"\u0378"},
        {"empty", U"", U""},
    };
}

std::u32string covered_by(const std::vector<FontFile>& fonts) {
    std::u32string all;
    for (const FontFile& font : fonts) all += font.covers;
    return sorted_unique(all);
}

std::uint32_t read_be32(const std::vector<unsigned char>& bytes, std::size_t at) {
    return std::uint32_t(bytes[at]) << 24 | std::uint32_t(bytes[at + 1]) << 16 |
           std::uint32_t(bytes[at + 2]) << 8 | std::uint32_t(bytes[at + 3]);
}

constexpr std::uint32_t tag(const char (&name)[5]) {
    return std::uint32_t(std::uint8_t(name[0])) << 24 | std::uint32_t(std::uint8_t(name[1])) << 16 |
           std::uint32_t(std::uint8_t(name[2])) << 8 | std::uint32_t(std::uint8_t(name[3]));
}

TEST(FontsCovering, CoversEveryCharacterSomeInstalledFontHas) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const std::vector<FontFile> fonts = fonts_covering(c.asked);
        const std::u32string coverable = without(sorted_unique(c.asked), sorted_unique(c.uncoverable));
        EXPECT_EQ(covered_by(fonts), coverable);
        if (coverable.empty()) {
            EXPECT_EQ(fonts.size(), 0u);
        }
    }
}

TEST(FontsCovering, EachFontAddsACharacterAndListsTheAskedOnesItHas) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const std::u32string asked = sorted_unique(c.asked);
        std::u32string earlier;
        for (const FontFile& font : fonts_covering(c.asked)) {
            SCOPED_TRACE(font.family);
            EXPECT_EQ(font.covers, sorted_unique(font.covers)) << "ascending, no duplicates";
            EXPECT_TRUE(without(font.covers, asked).empty()) << "only asked characters";
            EXPECT_FALSE(without(font.covers, earlier).empty()) << "adds nothing to the fonts before it";
            earlier = sorted_unique(earlier + font.covers);
        }
    }
}

// What the font atlas will do with the result: find the face in the file and a glyph for
// each covered character, and none for an asked one the font says it lacks.
TEST(FontsCovering, ReturnsWholeFilesStbTruetypeReads) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        for (const FontFile& font : fonts_covering(c.asked)) {
            SCOPED_TRACE(font.family);
            EXPECT_FALSE(font.family.empty());
            ASSERT_GE(font.bytes.size(), 12u);
            const std::uint32_t version = read_be32(font.bytes, 0);
            const bool is_collection = version == tag("ttcf");
            EXPECT_TRUE(is_collection || version == 0x00010000 || version == tag("OTTO") || version == tag("true"))
                << std::hex << version;
            const std::uint32_t faces = is_collection ? read_be32(font.bytes, 8) : 1;
            ASSERT_GE(font.face_index, 0);
            ASSERT_LT(std::uint32_t(font.face_index), faces);

            const int offset = stbtt_GetFontOffsetForIndex(font.bytes.data(), font.face_index);
            ASSERT_GE(offset, 0);
            stbtt_fontinfo info{};
            ASSERT_EQ(stbtt_InitFont(&info, font.bytes.data(), offset), 1);
            for (const char32_t ch : sorted_unique(c.asked)) {
                const bool in_covers = font.covers.find(ch) != std::u32string::npos;
                EXPECT_EQ(stbtt_FindGlyphIndex(&info, int(ch)) != 0, in_covers) << "U+" << std::hex << int(ch);
            }
        }
    }
}

}  // namespace
}  // namespace tirzel::platform
