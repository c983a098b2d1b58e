// The catalogue's invariants, which the engine and the page rely on.
#include "core/catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/text.h"

namespace tirzel {
namespace {

// Walks the whole catalogue, so the ids come in row order even if a group's rows were not
// adjacent. The result says nothing about their positions.
std::vector<std::string_view> ids_of(TweakGroup group) {
    std::vector<std::string_view> ids;
    for (const Tweak& tweak : catalogue())
        if (tweak.group == group) ids.push_back(tweak.id);
    return ids;
}

TEST(Catalogue, HasThirtyTwoRowsWithUniqueIds) {
    const auto rows = catalogue();
    // An ASSERT, since front() and back() on an empty catalogue would be undefined.
    ASSERT_EQ(rows.size(), 32u);
    EXPECT_EQ(CATALOGUE_SIZE, 32u);
    EXPECT_EQ(rows.front().id, "metrics");
    EXPECT_EQ(rows.back().id, "labs_icon");

    std::set<std::string_view> ids;
    for (const Tweak& tweak : rows) {
        EXPECT_TRUE(ids.insert(tweak.id).second) << "duplicate id " << tweak.id;
        // Allows only a to z and the underscore; a digit, hyphen or capital fails.
        const bool lower_words = std::all_of(tweak.id.begin(), tweak.id.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || c == '_';
        });
        EXPECT_TRUE(lower_words) << tweak.id;
        EXPECT_FALSE(tweak.title.empty()) << tweak.id;
        EXPECT_FALSE(tweak.description.empty()) << tweak.id;
    }
}

TEST(Catalogue, EntryCountsPerRow) {
    std::map<std::size_t, std::vector<std::string_view>> rows_by_count;
    std::size_t total = 0;
    for (const Tweak& tweak : catalogue()) {
        rows_by_count[tweak.entries.size()].push_back(tweak.id);
        total += tweak.entries.size();
    }
    // The counts below add up to this: 27 rows with one entry, 2 with two and 3 with three give 27
    // + 4 + 9 = 40 entries in 32 rows.
    EXPECT_EQ(total, 40u);
    EXPECT_EQ(rows_by_count[1].size(), 27u);
    EXPECT_EQ(rows_by_count[2], (std::vector<std::string_view>{"webrtc_logs", "memory_saver"}));
    EXPECT_EQ(rows_by_count[3],
              (std::vector<std::string_view>{"surveys", "chrome_yields", "promotions"}));
    // Indexing a map adds an absent key, but 1, 2 and 3 were all looked up above, so a size over
    // three can only come from another entry count.
    EXPECT_EQ(rows_by_count.size(), 3u) << "a row with no entries or more than three";
}

TEST(Catalogue, NoTwoEntriesNameTheSameValueInAnyCase) {
    std::set<std::string> exact, folded;
    for (const Tweak& tweak : catalogue()) {
        for (const PolicyEntry& entry : tweak.entries) {
            const std::string key = std::string(entry.path) + "|" + std::string(entry.name);
            EXPECT_TRUE(exact.insert(key).second) << key;
            // Registry key and value names ignore case, so two entries that differ only in case
            // would write the same value, and switching one tweak would disturb the other.
            EXPECT_TRUE(folded.insert(unicode_lower(key)).second) << key;
            // A backslash at either end would spell the same key differently and slip past both
            // sets.
            EXPECT_FALSE(entry.path.starts_with("\\") || entry.path.ends_with("\\")) << key;
        }
    }
    EXPECT_EQ(exact.size(), 40u);
}

TEST(Catalogue, WantedValueKindsAndNumbers) {
    std::set<std::uint32_t> numbers;
    std::vector<std::string_view> text_rows;
    std::size_t dwords = 0;
    for (const Tweak& tweak : catalogue()) {
        for (const PolicyEntry& entry : tweak.entries) {
            // get_if gives null when the entry wants text, so every entry lands in exactly one
            // branch: 38 numbers and 2 texts make up the 40.
            if (const auto* number = std::get_if<WantedDword>(&entry.wanted)) {
                ++dwords;
                numbers.insert(number->value);
            } else {
                // Added once per entry, not per row, so a row with two text entries would appear
                // twice and fail the comparison.
                text_rows.push_back(tweak.id);
            }
        }
    }
    EXPECT_EQ(dwords, 38u);
    // The distinct numbers in use. A tweak that wants a new number has to be added here too.
    EXPECT_EQ(numbers, (std::set<std::uint32_t>{0, 1, 2, 5, 4096}));
    EXPECT_EQ(text_rows, (std::vector<std::string_view>{"webrtc_ip", "adblock"}));

    const auto rows = catalogue();
    // Rows are addressed by fixed position here, so inserting or moving a row means changing these
    // indices. std::get throws if the entry wants a number instead of text.
    EXPECT_EQ(std::get<WantedStr>(rows[10].entries[0].wanted).text,
              "default_public_interface_only");
    EXPECT_EQ(rows[14].entries[0].path, EXTENSION_KEY);
    EXPECT_EQ(rows[14].entries[0].name, "update_url");
    EXPECT_EQ(std::get<WantedStr>(rows[14].entries[0].wanted).text, WEB_STORE_UPDATE_URL);
    EXPECT_TRUE(WEB_STORE_UPDATE_URL.starts_with("https://"));
    EXPECT_TRUE(WEB_STORE_UPDATE_URL.ends_with("/service/update2/crx"));
    EXPECT_EQ(EXTENSION_KEY, "SOFTWARE\\WOW6432Node\\Google\\Chrome\\Extensions\\" +
                                 std::string(ADBLOCK_EXTENSION_ID));
}

TEST(Catalogue, GroupsInRowOrder) {
    // The four groups hold 14 + 2 + 11 + 5 = 32 rows, so no row is left outside them.
    EXPECT_EQ(ids_of(TweakGroup::Privacy).size(), 14u);
    EXPECT_EQ(ids_of(TweakGroup::Speed), (std::vector<std::string_view>{"adblock", "hw_accel"}));
    const auto gaming = ids_of(TweakGroup::WhileGaming);
    ASSERT_EQ(gaming.size(), 11u);
    EXPECT_EQ(gaming.front(), "background_mode");
    EXPECT_EQ(ids_of(TweakGroup::LessClutter),
              (std::vector<std::string_view>{"promotions", "ntp_cards", "gemini", "ai_mode",
                                             "labs_icon"}));
    // The sizes above cannot show where rows stand; this pins Privacy to rows 0 to 13, which puts
    // the first Speed row at 14.
    for (std::size_t i = 0; i < 14; ++i) EXPECT_EQ(catalogue()[i].group, TweakGroup::Privacy) << i;

    const std::vector<std::string_view> headings{"Privacy", "Speed", "While gaming",
                                                 "Less clutter"};
    for (std::size_t i = 0; i < std::size(all_groups); ++i) {
        // Each group's enum value equals its place in all_groups, so the value can serve as an
        // index. Reordering one without the other breaks this.
        EXPECT_EQ(static_cast<std::size_t>(all_groups[i]), i);
        EXPECT_EQ(group_heading(all_groups[i]), headings[i]);
    }
}

TEST(Catalogue, RecommendedAndWarnings) {
    std::size_t recommended = 0, warned = 0;
    for (const Tweak& tweak : catalogue()) {
        EXPECT_FALSE(tweak.recommended && tweak.warning)
            << tweak.id << " is recommended with a warning";
        // A bool adds 0 or 1, so both sums count rows.
        recommended += tweak.recommended;
        warned += tweak.warning.has_value();
    }
    EXPECT_EQ(recommended, 18u);
    EXPECT_EQ(warned, 12u);
    // No row is both recommended and warned about, so 18 + 12 = 30 rows are one or the other.
    // These are the two left over.
    for (std::size_t row : {30, 31}) {
        EXPECT_FALSE(catalogue()[row].recommended) << row;
        EXPECT_FALSE(catalogue()[row].warning) << row;
    }
    EXPECT_EQ(catalogue()[29].warning,
              "Gemini can't be used inside Chrome anymore (gemini.google.com still works).");
}

TEST(Catalogue, ChromeYieldsSpansTwoKeys) {
    const Tweak& tweak = catalogue()[21];
    // Checked first, so that a shifted row stops the test here and not with confusing mismatches
    // of names and paths.
    ASSERT_EQ(tweak.id, "chrome_yields");
    ASSERT_EQ(tweak.entries.size(), 3u);
    const std::string_view names[] = {"CpuPriorityClass", "IoPriority",
                                      "AudioProcessHighPriorityEnabled"};
    const std::string_view paths[] = {PERF_OPTIONS_KEY, PERF_OPTIONS_KEY, POLICY_KEY};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(tweak.entries[i].name, names[i]);
        EXPECT_EQ(tweak.entries[i].path, paths[i]);
    }

    // Every other entry lies under the policy key, except the ad-blocker's.
    std::size_t under_policy = 0;
    for (const Tweak& row : catalogue())
        for (const PolicyEntry& entry : row.entries) under_policy += entry.path == POLICY_KEY;
    // Of the 40 entries, two lie under PERF_OPTIONS_KEY and one under EXTENSION_KEY, which leaves
    // 37. The comparison is for the exact path, so a subkey of the policy key would not count.
    EXPECT_EQ(under_policy, 37u);
}

TEST(Catalogue, TextsAreAscii) {
    const auto ascii = [](std::string_view text) {
        // Accepts 0x20 to 0x7E, so tabs and line breaks fail too. Bytes from 0x80 up fail whether
        // char is signed or not: as negative numbers they miss the lower bound, otherwise the
        // upper one.
        return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
    };
    for (const Tweak& tweak : catalogue()) {
        EXPECT_TRUE(ascii(tweak.title)) << tweak.id;
        EXPECT_TRUE(ascii(tweak.description)) << tweak.id;
        // A row without a warning is checked as empty text, which passes because all_of is true
        // for an empty range.
        EXPECT_TRUE(ascii(tweak.warning.value_or(""))) << tweak.id;
    }
    EXPECT_EQ(catalogue()[1].description,
              "Turns off \"Make searches and browsing better\", which sends the addresses of the "
              "pages you "
              "open to Google.");
}

}  // namespace
}  // namespace tirzel
