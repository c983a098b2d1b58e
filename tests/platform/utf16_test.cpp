/*
 * Checks the conversions between UTF-8 and UTF-16 and the two validity tests that go with them.
 * Valid text must survive both directions unchanged. Malformed input is never refused by the
 * conversions; its bad parts become U+FFFD, while the validity tests report it as invalid.
 */
#include "platform/utf16.h"

#include <gtest/gtest.h>

namespace tirzel {
namespace {

// U+FFFD in UTF-8. It is a std::string so that the tables can join it to literals with +.
const std::string FFFD = "\xEF\xBF\xBD";

TEST(Utf16, RoundTripsValidText) {
    struct Case {
        const char* name;
        std::string utf8;
        std::u16string utf16;
    };
    // The case with a NUL inside passes its length of 3, since a plain literal would end at the
    // NUL.
    const Case cases[] = {
        {"empty", "", u""},
        {"ascii", "Tirzel v0.2.0", u"Tirzel v0.2.0"},
        {"two_byte", "caf\xC3\xA9", u"caf\u00E9"},
        {"three_byte", "\xE2\x82\xAC 5", u"\u20AC 5"},
        {"four_byte_pair", "\xF0\x9F\x98\x80", u"\U0001F600"},
        {"highest_code_point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
        {"nul_inside", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
        {"replacement_itself", FFFD, u"\uFFFD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf8_to_utf16(c.utf8), c.utf16);
        EXPECT_EQ(utf16_to_utf8(c.utf16), c.utf8);
        EXPECT_TRUE(is_valid_utf8(c.utf8));
        EXPECT_TRUE(is_valid_utf16(c.utf16));
        EXPECT_EQ(utf8_lossy(c.utf8), c.utf8);
    }
}

TEST(Utf16, DecodesUnpairedSurrogatesLeniently) {
    struct Case {
        const char* name;
        std::u16string units;
        std::string expected;
    };
    // Some literals are split because a hex escape would swallow a following b as another digit.
    // In the last case the first high surrogate stands alone and the second pairs with the low
    // one.
    const Case cases[] = {
        {"lone_high_at_end", u"a\xD83D", "a" + FFFD},
        {"lone_high_before_letter", u"\xD83D" u"b", FFFD + "b"},
        {"lone_low", u"\xDE00", FFFD},
        {"low_then_high", u"\xDE00\xD83D", FFFD + FFFD},
        {"high_high_low", u"\xD83D\xD83D\xDE00", FFFD + "\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf16_to_utf8(c.units), c.expected);
        EXPECT_FALSE(is_valid_utf16(c.units));
    }
}

// Each maximal subpart of a bad sequence becomes one U+FFFD, as browsers decode.
TEST(Utf16, ReplacesInvalidUtf8PerMaximalSubpart) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string expected;
    };
    // E2 82 is a proper start of a sequence and gives one replacement. E0 80 is not, as E0 needs
    // A0 to BF next, so each byte of E0 80 80 gives its own. In the mixed case F1 80 80, E1 80 and
    // C2 give one each.
    const Case cases[] = {
        {"lone_continuation", "\x80", FFFD},
        {"overlong_two_byte", "\xC0\x80", FFFD + FFFD},
        {"overlong_three_byte", "\xE0\x80\x80", FFFD + FFFD + FFFD},
        {"encoded_surrogate", "\xED\xA0\x80", FFFD + FFFD + FFFD},
        {"above_max", "\xF4\x90\x80\x80", FFFD + FFFD + FFFD + FFFD},
        {"invalid_lead_f5", "\xF5", FFFD},
        {"byte_ff", "x\xFFy", "x" + FFFD + "y"},
        {"truncated_three_byte_at_end", "\xE2\x82", FFFD},
        {"truncated_three_byte_before_letter", "\xE2\x82" "A", FFFD + "A"},
        {"truncated_four_byte", "\xF0\x9F\x98", FFFD},
        {"truncated_after_letter", "a\xC3", "a" + FFFD},
        {"mixed_sequence", "a\xF1\x80\x80\xE1\x80\xC2" "b\x80" "c\x80\xBF" "d",
         "a" + FFFD + FFFD + FFFD + "b" + FFFD + "c" + FFFD + FFFD + "d"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(is_valid_utf8(c.bytes));
        EXPECT_EQ(utf8_lossy(c.bytes), c.expected);
        // The detour through UTF-16 must place the same replacements as utf8_lossy.
        EXPECT_EQ(utf16_to_utf8(utf8_to_utf16(c.bytes)), c.expected);
    }
}

}  // namespace
}  // namespace tirzel
