/*
 * Fixes how version texts become lists of unsigned 32-bit numbers and how those lists are ordered.
 * White space around the text and leading small "v"s are dropped, the rest is cut at the dots, and
 * a piece that is not a number counts as 0 instead of failing. Lists are compared from the left,
 * and one that is merely the beginning of another is the lower.
 */
#include "update/version.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>


namespace tirzel {
namespace {

using List = std::vector<std::uint32_t>;

TEST(Version, OfferedVersionsAgainstTheRunningOne) {
    struct Case { const char* name; std::string offered; List list; bool is_newer; };
    const Case cases[] = {
        {"equal", "0.2.0", {0, 2, 0}, false},
        {"shorter_is_lower", "0.2", {0, 2}, false},
        {"longer_is_greater", "0.2.0.0", {0, 2, 0, 0}, true},
        {"trailing_dot_is_a_piece", "0.2.0.", {0, 2, 0, 0}, true},
        {"numeric_not_textual", "0.10.0", {0, 10, 0}, true},
        {"one_v", "v0.3.0", {0, 3, 0}, true},
        {"two_v", "vv0.3.0", {0, 3, 0}, true},
        {"spaces_around", "  0.3.0  ", {0, 3, 0}, true},
        {"line_break_around", "\n0.3.0\r\n", {0, 3, 0}, true},
        {"unicode_space_around", "\u00a00.3.0\u3000", {0, 3, 0}, true},
        {"upper_v_stays", "V1.0", {0, 0}, false},
        {"suffix_zeroes_piece", "0.3-beta", {0, 0}, false},
        {"rc_suffix", "0.2.1-rc", {0, 2, 0}, false},
        {"beta_but_major", "1.2-beta", {1, 0}, true},
        {"leading_plus", "+1.0", {1, 0}, true},
        {"empty", "", {0}, false},
        {"above_u32", "0.4294967296", {0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse_version(c.offered), c.list);
        // Compared with a fixed "0.2.0", so the table holds whatever version the program has.
        // "0.2.1-rc" is not newer: its last piece "1-rc" becomes 0, which makes the lists equal.
        EXPECT_EQ(compare_versions(c.offered, "0.2.0") > 0, c.is_newer);
    }
}

TEST(Version, PiecesAreNumbersOrZero) {
    struct Case { const char* name; const char* piece; std::uint32_t value; };
    const Case cases[] = {
        {"plain", "12", 12},          {"leading_zeros", "007", 7},     {"max", "4294967295", 4294967295u},
        {"over_max", "4294967296", 0}, {"huge", "99999999999999999999", 0}, {"plus", "+5", 5},
        {"plus_alone", "+", 0},        {"minus", "-1", 0},              {"minus_alone", "-", 0},
        {"two_plus", "++5", 0},        {"empty", "", 0},                {"letter", "5a", 0},
        {"space_inside", "1 2", 0},    {"non_ascii_digit", "\u0661", 0},
    };
    // 4294967296 would also give 0 by wrapping round to 32 bits; the twenty-digit case would not,
    // and so proves that too large a number is really turned into 0.
    for (const Case& c : cases) EXPECT_EQ(parse_version_piece(c.piece), c.value) << c.name;
}

TEST(Version, ComparesListsLexicographically) {
    struct Case { const char* name; const char* a; const char* b; int sign; };
    const Case cases[] = {
        {"equal", "1.2.3", "1.2.3", 0},         {"patch_10_after_9", "1.2.10", "1.2.9", 1},
        {"short_before_long", "1.2", "1.2.0", -1}, {"long_after_short", "1.2.0.0", "1.2.0", 1},
        {"major_wins", "2.0.0", "1.99.99", 1},  {"unsigned_max", "4294967295", "1", 1},
        {"words_equal_zero", "abc", "0", 0},
    };
    for (const Case& c : cases) {
        const int result = compare_versions(c.a, c.b);
        // Reduces the result to -1, 0 or 1, as only its sign is tested. "unsigned_max" catches a
        // comparison by signed subtraction: 4294967294 taken as a 32-bit int is -2, the wrong
        // sign.
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.name;
    }
}

TEST(Version, TrimsOnlyWhiteSpace) {
    // The space between "x" and "y" stays: only the two ends are trimmed.
    EXPECT_EQ(trim_white_space(" \t\u2028x y\u00a0\n"), "x y");
    EXPECT_EQ(trim_white_space("\u200bx"), "\u200bx");  // zero-width space is not White_Space
    EXPECT_EQ(trim_white_space("   "), "");
    EXPECT_EQ(trim_white_space("\xff "), "\xff");       // invalid UTF-8 is kept, not trimmed
}

}  // namespace
}  // namespace tirzel
