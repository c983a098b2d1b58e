/*
 * Pins what parse_info accepts as an update manifest and the exact message and position it gives
 * for what it refuses. The text may be an object with named members or an array in the order
 * version, sha256, file, notes, and both fill the same Info. One table holds accepted texts with
 * their fields, one holds refused texts with the full error, and the last varies only the wrong
 * value to check how it is described. No test needs a file or a network, and no row depends on
 * another.
 */
#include "update/manifest.h"

#include <gtest/gtest.h>

#include <string>

namespace tirzel {
namespace {

TEST(Manifest, ReadsObjectsAndArrays) {
    struct Case {
        const char* name;
        std::string text;
        Info expected;
    };
    // Only notes may be absent, and it then becomes empty. Unknown members are skipped, even when
    // repeated or nested, and "Version" counts as unknown because names are case-sensitive. Values
    // are decoded but not trimmed or checked: the space and newline around v0.3.0 survive, and an
    // empty file name is accepted. Whoever uses the fields must do that work.
    const Case cases[] = {
        {"all_four", R"({"version":"0.3.0","sha256":"AB12","file":"Tirzel.exe","notes":"Faster."})",
         {"0.3.0", "AB12", "Tirzel.exe", "Faster."}},
        {"any_order_no_notes", R"({"file":"f.exe","sha256":"ab","version":"1.0"})", {"1.0", "ab", "f.exe", ""}},
        {"extra_members_skipped_and_repeated",
         R"({"version":"1","extra":{"deep":[1,-2.5e3,{"x":null}]},"sha256":"a","file":"f","extra":true,"Version":5})",
         {"1", "a", "f", ""}},
        {"version_kept_as_received", "{\"version\":\" v0.3.0\\n\",\"sha256\":\"a\\n\",\"file\":\"\"}",
         {" v0.3.0\n", "a\n", "", ""}},
        {"escapes_decoded", R"({"version":"\u0030.3","sha256":"a","file":"dir\/app.exe"})", {"0.3", "a", "dir/app.exe", ""}},
        {"replacement_characters", "{\"version\":\"0.3\xEF\xBF\xBD\",\"sha256\":\"\xEF\xBF\xBD\",\"file\":\"f\"}",
         {"0.3\xEF\xBF\xBD", "\xEF\xBF\xBD", "f", ""}},
        {"whitespace_around", " \r\n\t{ \"version\" : \"1\" , \"sha256\" : \"a\" , \"file\" : \"f\" } \r\n\t",
         {"1", "a", "f", ""}},
        {"array_of_three", R"(["0.3.0","abc","Tirzel.exe"])", {"0.3.0", "abc", "Tirzel.exe", ""}},
        {"array_of_four", R"(["0.3.0","abc","Tirzel.exe","notes"])", {"0.3.0", "abc", "Tirzel.exe", "notes"}},
    };
    for (const Case& c : cases) {
        const Result<Info> info = parse_info(c.text);
        // Stops the whole test at the first refused text, so the rows after it are not tried until
        // that one is mended.
        ASSERT_TRUE(info.ok()) << c.name << ": " << info.error;
        EXPECT_EQ(info.value.version, c.expected.version) << c.name;
        EXPECT_EQ(info.value.sha256, c.expected.sha256) << c.name;
        EXPECT_EQ(info.value.file, c.expected.file) << c.name;
        EXPECT_EQ(info.value.notes, c.expected.notes) << c.name;
    }
}

TEST(Manifest, RejectsWithTheReaderMessageAndPosition) {
    struct Case {
        const char* name;
        std::string text;
        const char* error;
    };
    // Columns start at 1 and mostly name the last character read. In the duplicate_version row the
    // second name fills columns 16 to 24, so its closing quote gives 24. A missing field is
    // noticed at the closing bracket, and the first one missing in the order version, sha256, file
    // is named. Lists and maps are reported one column before their opening bracket: in
    // version_map the brace is at 12 and the error says 11. An empty text gives column 0, as
    // nothing was read.
    const Case cases[] = {
        {"empty", "", "EOF while parsing a value at line 1 column 0"},
        {"whitespace_only", "  \n ", "EOF while parsing a value at line 2 column 1"},
        {"byte_order_mark", "\xEF\xBB\xBF{\"version\":\"1\",\"sha256\":\"a\",\"file\":\"f\"}",
         "expected value at line 1 column 1"},
        {"html_page", "<html>", "expected value at line 1 column 1"},
        {"duplicate_version", R"({"version":"1","version":"2","sha256":"a","file":"f"})",
         "duplicate field `version` at line 1 column 24"},
        // The second name is refused before its malformed value is read.
        {"duplicate_before_value", R"({"version":"1","version":nul)", "duplicate field `version` at line 1 column 24"},
        {"duplicate_notes", R"({"notes":"a","version":"1","notes":"b"})", "duplicate field `notes` at line 1 column 34"},
        {"duplicate_on_later_line", "{\n  \"version\": \"1\",\n  \"version\": \"2\"\n}",
         "duplicate field `version` at line 3 column 11"},
        {"missing_sha256_and_file", R"({"version":"1"})", "missing field `sha256` at line 1 column 15"},
        {"missing_version", R"({"sha256":"a","file":"f"})", "missing field `version` at line 1 column 25"},
        {"missing_file", R"({"version":"1","sha256":"a"})", "missing field `file` at line 1 column 28"},
        {"names_are_case_sensitive", R"({"Version":"1","sha256":"a","file":"f"})",
         "missing field `version` at line 1 column 39"},
        {"empty_object", "{}", "missing field `version` at line 1 column 2"},
        {"notes_number", R"({"version":"1","sha256":"a","file":"f","notes":5})",
         "invalid type: integer `5`, expected a string at line 1 column 48"},
        {"notes_null", R"({"version":"1","sha256":"a","file":"f","notes":null})",
         "invalid type: null, expected a string at line 1 column 51"},
        {"version_negative", R"({"version":-3})", "invalid type: integer `-3`, expected a string at line 1 column 13"},
        {"version_fraction", R"({"version":1.5})", "invalid type: floating point `1.5`, expected a string at line 1 column 14"},
        {"version_exponent", R"({"version":1e2})", "invalid type: floating point `100.0`, expected a string at line 1 column 14"},
        {"version_negative_zero", R"({"version":-0})", "invalid type: floating point `-0.0`, expected a string at line 1 column 13"},
        {"version_huge_integer", R"({"version":18446744073709551616})",
         "invalid type: floating point `1.8446744073709552e19`, expected a string at line 1 column 31"},
        {"version_true", R"({"version":true})", "invalid type: boolean `true`, expected a string at line 1 column 15"},
        {"version_list", R"({"version": [1]})", "invalid type: sequence, expected a string at line 1 column 12"},
        {"version_map", R"({"version":{}})", "invalid type: map, expected a string at line 1 column 11"},
        {"version_out_of_range", R"({"version":1e400})", "number out of range at line 1 column 16"},
        {"version_bad_literal", R"({"version":nul})", "expected ident at line 1 column 15"},
        {"sha256_missing_value", R"({"version":"1","sha256":})", "expected value at line 1 column 25"},
        {"top_level_string", "\"x\\ty\"", "invalid type: string \"x\\ty\", expected struct Info at line 1 column 6"},
        {"top_level_number", "5", "invalid type: integer `5`, expected struct Info at line 1 column 1"},
        {"top_level_null", " null", "invalid type: null, expected struct Info at line 1 column 5"},
        {"top_level_false", "false", "invalid type: boolean `false`, expected struct Info at line 1 column 5"},
        {"text_after_object", R"({"version":"1","sha256":"a","file":"f"} x)", "trailing characters at line 1 column 41"},
        {"second_object", R"({"version":"1","sha256":"a","file":"f"}{})", "trailing characters at line 1 column 40"},
        {"bad_skipped_member", R"({"version":"1","x":[1,]})", "trailing comma at line 1 column 23"},
        {"unclosed_object", R"({"version":"1","sha256":"a","file":"f")", "EOF while parsing an object at line 1 column 38"},
        {"array_of_two", R"(["1","2"])", "invalid length 2, expected struct Info with 4 elements at line 1 column 9"},
        {"empty_array", "[]", "invalid length 0, expected struct Info with 4 elements at line 1 column 2"},
        {"array_of_five", R"(["1","2","3","4","5"])", "trailing characters at line 1 column 18"},
        {"array_of_four_trailing_comma", R"(["1","2","3","4",])", "trailing comma at line 1 column 18"},
        {"array_with_number", R"(["1",2,"3"])", "invalid type: integer `2`, expected a string at line 1 column 6"},
        {"unclosed_array", R"(["1","2","3")", "EOF while parsing a list at line 1 column 12"},
    };
    // The rows also fix which fault wins. A repeated name is reported before missing fields, and a
    // skipped member must still be valid JSON, so its trailing comma is an error. Arrays need
    // three elements although the message speaks of 4, and a fifth is refused at its opening
    // quote. Notes may be left out but not be null.
    for (const Case& c : cases) {
        const Result<Info> info = parse_info(c.text);
        EXPECT_FALSE(info.ok()) << c.name;
        EXPECT_EQ(info.error, c.error) << c.name;
    }
}

// Strings can only be wrong at the top level; every other kind is tried as "version".
TEST(Manifest, NamesWrongValuesInTypeMessages) {
    // The found column is the parser's description of the value and the expected column what
    // should have stood there: a string for a member, struct Info for the whole text.
    struct Case {
        std::string text;
        const char* found;
        const char* expected;
    };
    // Wraps a raw JSON value as the version member. The value is pasted in unquoted, so the caller
    // writes the quotes of any string inside it.
    const auto version = [](const char* value) { return std::string("{\"version\":") + value + "}"; };
    const Case cases[] = {
        {version("0"), "integer `0`", "a string"},
        {version("-9223372036854775808"), "integer `-9223372036854775808`", "a string"},
        {version("18446744073709551615"), "integer `18446744073709551615`", "a string"},
        {version("123.456"), "floating point `123.456`", "a string"},
        {version("0.001"), "floating point `0.001`", "a string"},
        {version("1e-7"), "floating point `1e-7`", "a string"},
        {version("1e15"), "floating point `1000000000000000.0`", "a string"},
        {version("1e16"), "floating point `1e16`", "a string"},
        {version("-1.25E300"), "floating point `-1.25e300`", "a string"},
        {version("1e-400"), "floating point `0.0`", "a string"},
        {version("[\"1\"]"), "sequence", "a string"},
        {version("{\"a\":1}"), "map", "a string"},
        {version("false"), "boolean `false`", "a string"},
        {"\"\"", "string \"\"", "struct Info"},
        {"\"a\\\"b\\\\c\\n\\u0001\u00e9\"", "string \"a\\\"b\\\\c\\n\\u{1}\u00e9\"", "struct Info"},
    };
    for (const Case& c : cases) {
        const Result<Info> info = parse_info(c.text);
        // Ends just before the column number, which differs with the length of each value and is
        // checked in the table of full messages instead.
        const std::string expected = std::string("invalid type: ") + c.found + ", expected " + c.expected + " at line 1 column ";
        // Taking only the front of the error drops that number. An error shorter than the expected
        // text is compared as it is and fails.
        EXPECT_EQ(info.error.substr(0, expected.size()), expected) << c.text;
    }
}

}  // namespace
}  // namespace tirzel
