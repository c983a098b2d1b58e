// Unicode lower-casing (the sibling tool's keys are compared through it) and ASCII-only folding.
#include "core/text.h"

#include <gtest/gtest.h>

namespace tirzel {
namespace {

// Lowering can change the byte length, so nothing may assume that input and output are equally
// long: U+0130 takes two bytes and becomes "i" plus U+0307, three bytes, while the three-byte
// Kelvin sign shrinks to "k".
TEST(UnicodeLower, MapsEveryLetterWithALowerCase) {
    struct Case {
        const char* name;
        std::string_view in;
        std::string_view out;
    };
    // The rows sit on the edges of the mapping. "@" and "[" border A to Z, and adding 0x20 to them
    // would wrongly give "`" and "{". U+00D7 lies among the Latin-1 capitals but has no lower
    // case, and U+0178 maps back down to U+00FF. Deseret adds 0x28: U+10400 becomes U+10428.
    const Case cases[] = {
        {"empty", "", ""},
        {"ascii_key", "SOFTWARE\\Policies\\Google\\Chrome|MetricsReportingEnabled",
         "software\\policies\\google\\chrome|metricsreportingenabled"},
        {"ascii_neighbours_unchanged", "@[`{|}~09_", "@[`{|}~09_"},
        {"latin1", "\u00C0\u00C9\u00CE\u00D5\u00DC\u00D8\u00DE",
         "\u00E0\u00E9\u00EE\u00F5\u00FC\u00F8\u00FE"},
        {"latin1_without_lower", "\u00D7\u00DF\u00FF", "\u00D7\u00DF\u00FF"},
        {"latin_extended_alternating", "\u0100\u0102\u0178\u0179", "\u0101\u0103\u00FF\u017A"},
        {"title_case_digraph", "\u01C5\u01C4", "\u01C6\u01C6"},
        {"capital_i_with_dot_becomes_two", "\u0130STANBUL", "i\u0307stanbul"},
        {"kelvin_and_ohm_signs", "\u212A\u2126", "k\u03C9"},
        {"cyrillic", "\u041C\u041E\u0421\u041A\u0412\u0410 \u0401\u0416",
         "\u043C\u043E\u0441\u043A\u0432\u0430 \u0451\u0436"},
        {"armenian", "\u0531\u0532", "\u0561\u0562"},
        {"four_byte_deseret", "\U00010400\U00010427", "\U00010428\U0001044F"},
        {"no_case_scripts", "\u65E5\u672C\u8A9E \U0001F600 \u05D0",
         "\u65E5\u672C\u8A9E \U0001F600 \u05D0"},
        {"already_lower", "\u03C3\u03C2\u0430", "\u03C3\u03C2\u0430"},
    };
    for (const Case& c : cases) EXPECT_EQ(unicode_lower(c.in), c.out) << c.name;
}

// A capital sigma becomes U+03C2 when a cased letter stands before it and none follows, and U+03C3
// otherwise. Apostrophes and combining marks are skipped in both directions, so in "ΑΣ'Β" the Β
// still counts as following and the sigma is not final. A space, a digit or an invalid byte is not
// skipped, so a sigma right after one starts a word.
TEST(UnicodeLower, CapitalSigmaIsFinalOnlyAtTheEndOfAWord) {
    struct Case {
        const char* name;
        std::string_view in;
        std::string_view out;
    };
    // ΟΔΟΣ = "road", ΣΟΦΙΑΣ = "wisdom's".
    const Case cases[] = {
        {"end_of_text", "\u039F\u0394\u039F\u03A3", "\u03BF\u03B4\u03BF\u03C2"},
        {"start_of_word", "\u03A3\u039F\u03A6\u0399\u0391", "\u03C3\u03BF\u03C6\u03B9\u03B1"},
        {"end_of_each_word", "\u039F\u0394\u039F\u03A3 \u03A3\u039F\u03A6\u0399\u0391\u03A3",
         "\u03BF\u03B4\u03BF\u03C2 \u03C3\u03BF\u03C6\u03B9\u03B1\u03C2"},
        {"inside_word", "\u0391\u03A3\u0391", "\u03B1\u03C3\u03B1"},
        {"alone", "\u03A3", "\u03C3"},
        {"after_space_only", " \u03A3", " \u03C3"},
        {"before_punctuation", "\u0391\u03A3.", "\u03B1\u03C2."},
        {"before_ascii_letter", "\u0391\u03A3a", "\u03B1\u03C3a"},
        {"ignorable_then_cased_after", "\u0391\u03A3'\u0392", "\u03B1\u03C3'\u03B2"},
        {"ignorable_before", "\u0391'\u03A3", "\u03B1'\u03C2"},
        {"combining_mark_after", "\u0391\u03A3\u0301", "\u03B1\u03C2\u0301"},
        {"latin_letter_before", "a\u03A3", "a\u03C2"},
        {"digit_before", "1\u03A3", "1\u03C3"},
        {"small_sigma_untouched", "\u0391\u03C3", "\u03B1\u03C3"},
        {"invalid_byte_before", "\u0391\xFF\u03A3", "\u03B1\xFF\u03C3"},
    };
    for (const Case& c : cases) EXPECT_EQ(unicode_lower(c.in), c.out) << c.name;
}

// Bytes that are not valid UTF-8 come out unchanged, neither replaced nor dropped, and lowering
// resumes right after them.
TEST(UnicodeLower, PassesInvalidUtf8Through) {
    struct Case {
        const char* name;
        std::string_view in;
        std::string_view out;
    };
    // Some literals are split because a \x escape takes in all hex digits that follow: "\xFFB"
    // would be a single escape. ED A0 80 would decode to U+D800 and F4 90 80 80 to U+110000, one
    // past the last code point.
    const Case cases[] = {
        {"stray_byte",
         "A\xFF"
         "B",
         "a\xFF"
         "b"},
        {"truncated_sequence", "A\xC3", "a\xC3"},
        {"overlong_slash",
         "\xC0\xAF"
         "Z",
         "\xC0\xAF"
         "z"},
        {"encoded_surrogate", "\xED\xA0\x80X", "\xED\xA0\x80x"},
        {"above_unicode", "\xF4\x90\x80\x80Q", "\xF4\x90\x80\x80q"},
        {"lone_continuation_before_capital", "\x80\u00C9", "\x80\u00E9"},
    };
    for (const Case& c : cases) EXPECT_EQ(unicode_lower(c.in), c.out) << c.name;
}

// The unequal pairs "@" and "`", "[\\]" and "{|}", and the UTF-8 forms of É and é (C3 89 and C3
// A9) differ just in bit 0x20, so a comparison that merely ignored that bit would take them for
// equal.
TEST(AsciiIequal, FoldsOnlyAsciiLetters) {
    struct Case {
        const char* name;
        std::string_view a;
        std::string_view b;
        bool equal;
    };
    const Case cases[] = {
        {"both_empty", "", "", true},
        {"upper_vs_lower", "DEFAULT_PUBLIC_INTERFACE_ONLY", "default_public_interface_only", true},
        {"mixed", "Default_Public", "dEFAULT_pUBLIC", true},
        {"longer", "abc", "abc ", false},
        {"different_letter", "abc", "abd", false},
        {"at_vs_backtick", "@", "`", false},
        {"brackets_vs_braces", "[\\]", "{|}", false},
        {"non_ascii_not_folded", "\u00C9", "\u00E9", false},
        {"non_ascii_equal", "\u00E9", "\u00E9", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ascii_iequal(c.a, c.b), c.equal) << c.name;
        // The swapped call catches folding applied to one side only, or a length taken from just
        // one argument, as with "abc" and "abc ".
        EXPECT_EQ(ascii_iequal(c.b, c.a), c.equal) << c.name << " (swapped)";
    }
}

}  // namespace
}  // namespace tirzel
