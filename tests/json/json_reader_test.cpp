/*
 * Pins down how the JSON reader walks a text, decodes its values and reports errors, down to the
 * exact message, line and column. Most tests run a table of small texts, with a new reader for
 * each row, and print the row's name or text when it fails. Malformed and well-formed documents go
 * through one generic helper that skips a value and then finishes; the other tests call the reader
 * step by step, as its callers do. A reader moves forward through its text and keeps its first
 * error, so the order of calls matters in these tests.
 */
#include "json/json_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tirzel::json {
namespace {

// Reads one whole document the generic way: any value, then only whitespace.
Error read_document(std::string_view text) {
    // The results of both calls are ignored on purpose: the reader keeps its first error, so a
    // failed skip is still what error() gives after finish. An empty message means the document
    // was accepted.
    Reader reader(text);
    reader.skip();
    reader.finish();
    return reader.error();
}

// For example, nested(2) gives "[[]]". The text is well formed at any depth, so only the depth
// limit can refuse it.
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// The expected positions are part of the contract, so a change that keeps the message but reports
// it a byte earlier or later fails here.
TEST(JsonReader, RejectsMalformedTextWithMessageAndPosition) {
    struct Case {
        const char* name;
        // A std::string and not a pointer, because one row holds a raw NUL byte, which would end a
        // C string early, and others are built by nested().
        std::string text;
        const char* message;
        std::size_t line;
        std::size_t column;
    };
    const Case cases[] = {
        {"empty", "", "EOF while parsing a value", 1, 0},
        {"whitespace_only", " \t\r\n  ", "EOF while parsing a value", 2, 2},
        {"byte_order_mark", "\xEF\xBB\xBF{}", "expected value", 1, 1},
        {"stray_letter", "x", "expected value", 1, 1},
        {"capitalised_literal", "True", "expected value", 1, 1},
        {"plus_sign", "+1", "expected value", 1, 1},
        {"leading_dot", ".5", "expected value", 1, 1},
        {"short_literal", "nul", "EOF while parsing a value", 1, 3},
        {"wrong_literal_letter", "nulx", "expected ident", 1, 4},
        {"wrong_false", "[fals3]", "expected ident", 1, 6},
        {"text_after_value", "{} x", "trailing characters", 1, 4},
        {"text_on_next_line", "{}\n}", "trailing characters", 2, 1},
        {"second_value", "1 2", "trailing characters", 1, 3},
        {"object_open", "{", "EOF while parsing an object", 1, 1},
        {"object_after_name", "{\"a\"", "EOF while parsing an object", 1, 4},
        {"object_missing_colon", "{\"a\" 1}", "expected `:`", 1, 6},
        {"object_after_colon", "{\"a\":", "EOF while parsing a value", 1, 5},
        {"object_after_value", "{\"a\":1", "EOF while parsing an object", 1, 6},
        {"object_missing_comma", "{\"a\":1 \"b\":2}", "expected `,` or `}`", 1, 8},
        {"object_trailing_comma", "{\"a\":1,}", "trailing comma", 1, 8},
        {"object_after_comma", "{\"a\":1,", "EOF while parsing a value", 1, 7},
        {"number_as_name", "{1:2}", "key must be a string", 1, 2},
        {"number_as_second_name", "{\"a\":1,2:3}", "key must be a string", 1, 8},
        {"object_closed_by_bracket", "{\"a\":1]", "expected `,` or `}`", 1, 7},
        {"list_open", "[", "EOF while parsing a list", 1, 1},
        {"list_after_value", "[1", "EOF while parsing a list", 1, 2},
        {"list_trailing_comma", "[1,]", "trailing comma", 1, 4},
        {"list_trailing_comma_lines", "[\"a\" \n, \n]", "trailing comma", 3, 1},
        {"list_after_comma", "[1,", "EOF while parsing a value", 1, 3},
        {"list_missing_comma", "[1 2]", "expected `,` or `]`", 1, 4},
        {"list_leading_comma", "[,1]", "expected value", 1, 2},
        {"list_closed_by_brace", "[1}", "expected `,` or `]`", 1, 3},
        {"string_open", "\"abc", "EOF while parsing a string", 1, 4},
        {"string_open_after_escape", "\"a\\", "EOF while parsing a string", 1, 3},
        {"unknown_escape", "\"a\\x\"", "invalid escape", 1, 4},
        {"single_quote_escape", "\"\\'\"", "invalid escape", 1, 3},
        {"short_hex_escape", "\"\\u12\"", "EOF while parsing a string", 1, 6},
        {"bad_hex_digit", "\"\\u12G4\"", "invalid escape", 1, 6},
        {"trailing_surrogate_alone", "\"\\uDC00\"", "lone leading surrogate in hex escape", 1, 7},
        {"leading_surrogate_then_quote", "\"\\uD800\"", "unexpected end of hex escape", 1, 8},
        {"leading_surrogate_then_other_escape", "\"\\uD800\\n\"", "unexpected end of hex escape", 1, 9},
        {"leading_surrogate_then_letter", "\"\\uD800\\u0041\"", "lone leading surrogate in hex escape", 1, 13},
        {"leading_surrogate_at_end", "\"\\uD800", "EOF while parsing a string", 1, 7},
        {"control_character", "\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string", 1, 3},
        {"raw_line_break_in_string", "\"a\nb\"",
         "control character (\\u0000-\\u001F) found while parsing a string", 2, 0},
        {"raw_nul_in_string", std::string("\"a\0\"", 4),
         "control character (\\u0000-\\u001F) found while parsing a string", 1, 3},
        {"invalid_utf8_byte", "\"\xFF\"", "invalid unicode code point", 1, 2},
        {"truncated_utf8", "\"\xC3\"", "invalid unicode code point", 1, 3},
        {"overlong_utf8", "\"\xC0\xAF\"", "invalid unicode code point", 1, 2},
        {"encoded_surrogate", "\"\xED\xA0\x80\"", "invalid unicode code point", 1, 3},
        {"above_unicode_range", "\"\xF4\x90\x80\x80\"", "invalid unicode code point", 1, 3},
        {"invalid_utf8_in_name", "{\"\xE2\x82\":1}", "invalid unicode code point", 1, 5},
        {"utf8_outside_string", "\xC3\xA9", "expected value", 1, 1},
        {"minus_alone", "-", "EOF while parsing a value", 1, 1},
        {"minus_letter", "-a", "invalid number", 1, 2},
        {"leading_zero", "01", "invalid number", 1, 2},
        {"negative_leading_zero", "-012", "invalid number", 1, 3},
        {"dot_at_end", "1.", "EOF while parsing a value", 1, 2},
        {"dot_without_digits", "1.e5", "invalid number", 1, 3},
        {"exponent_at_end", "1e", "EOF while parsing a value", 1, 2},
        {"exponent_sign_at_end", "1e+", "EOF while parsing a value", 1, 3},
        {"exponent_without_digits", "1ex", "invalid number", 1, 3},
        {"hex_number", "0x10", "trailing characters", 1, 2},
        {"depth_128", nested(128), "recursion limit exceeded", 1, 128},
        {"depth_128_in_member", "{\"a\":" + nested(127) + "}", "recursion limit exceeded", 1, 132},
    };
    for (const Case& c : cases) {
        const Error error = read_document(c.text);
        EXPECT_EQ(error.message, c.message) << c.name;
        EXPECT_EQ(error.line, c.line) << c.name;
        EXPECT_EQ(error.column, c.column) << c.name;
    }
}

// Shows the near side of the limits tested above: 127 nested arrays pass where 128 are refused.
// The repeated name "a" passes as well, since skipping a value does not compare member names; a
// caller that forbids duplicates has to do so itself.
TEST(JsonReader, AcceptsWellFormedText) {
    const std::string cases[] = {
        "0",
        "-0",
        "-12.5e-3",
        "1E+5",
        "\"\"",
        "null",
        " \r\n\t[ ] \r\n\t",
        "{}",
        "{\"a\":[1,-2.5e+3,true,false,null,{\"b\":\"c\"},[]],\"a\":{},\"\":\"\"}",
        "\"\\\"\\\\\\/\\b\\f\\n\\r\\t\\u00e9\\uD83D\\uDE00 \xC3\xA9 \xF0\x9F\x98\x80 \x7F\"",
        "1e400",  // well-formed; only reading it as a number checks its range
        nested(127),
    };
    for (const std::string& text : cases) {
        const Error error = read_document(text);
        EXPECT_EQ(error.message, "") << text;
    }
}

TEST(JsonReader, DecodesStrings) {
    struct Case {
        const char* name;
        std::string json;
        std::string decoded;
    };
    // The surrogate pair D83D DE00 joins to 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600, which is F0
    // 9F 98 80 in UTF-8. In the last row the expected text is split before "c", because a C++ hex
    // escape takes in every hex digit that follows and \xA9c would be read as one number.
    const Case cases[] = {
        {"plain", "\"HKLM|Software\"", "HKLM|Software"},
        {"short_escapes", "\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"", "\"\\/\b\f\n\r\t"},
        {"escaped_backslashes", "\"SOFTWARE\\\\Policies\\\\Google\"", "SOFTWARE\\Policies\\Google"},
        {"two_byte_escape", "\"\\u00e9\"", "\xC3\xA9"},
        {"three_byte_escape", "\"\\u20AC\"", "\xE2\x82\xAC"},
        {"surrogate_pair", "\"\\uD83D\\uDE00\"", "\xF0\x9F\x98\x80"},
        {"nul_escape", "\"a\\u0000b\"", std::string("a\0b", 3)},
        {"raw_utf8", "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"mixed_runs", "\"a\\tb\xC3\xA9\\u0063\"", "a\tb\xC3\xA9" "c"},
    };
    for (const Case& c : cases) {
        Reader reader(c.json);
        // Filled beforehand to prove that read_string replaces the old contents and does not
        // append to them.
        std::string value = "stale";
        // finish also shows that the closing quote was consumed and nothing is left over.
        EXPECT_TRUE(reader.read_string(value) && reader.finish()) << c.name << ": " << reader.error().text();
        EXPECT_EQ(value, c.decoded) << c.name;
    }
}

TEST(JsonReader, ReadsNumbersAsWrittenAndChecksTheirRange) {
    struct Case {
        const char* name;
        const char* json;
        // Depends on the spelling, not the value: "1.0" and "1e2" are whole numbers but do not
        // count as integers, while "-0" does.
        bool is_integer;
        const char* error;  // empty: accepted
    };
    // Only values too large for a double are refused. One too small, such as 1e-400, is accepted,
    // and so is a zero with a huge exponent. The error stands at the last byte of the number:
    // "1e400" has 5 bytes, so column 5.
    const Case cases[] = {
        {"integer", "4294967296", true, ""},
        {"negative_zero", "-0", true, ""},
        {"fraction", "1.0", false, ""},
        {"exponent", "1e2", false, ""},
        {"largest_double", "1.7976931348623157e308", false, ""},
        {"tiny_reads_as_zero", "1e-400", false, ""},
        {"zero_with_huge_exponent", "0e99999999999999999999", false, ""},
        {"too_large", "1e400", false, "number out of range at line 1 column 5"},
        {"too_large_negative", "-1.8e308", false, "number out of range at line 1 column 8"},
        {"huge_exponent", "2E99999999999999999999", false, "number out of range at line 1 column 22"},
    };
    for (const Case& c : cases) {
        Reader reader(c.json);
        Number number;
        const bool read = reader.read_number(number);
        EXPECT_EQ(read, *c.error == '\0') << c.name;
        if (read) {
            // The text is kept as written, with no rounding or reformatting, so a caller can
            // convert it to the type it needs.
            EXPECT_EQ(number.text, c.json) << c.name;
            EXPECT_EQ(number.is_integer, c.is_integer) << c.name;
        } else {
            EXPECT_EQ(reader.error().text(), c.error) << c.name;
        }
    }
    // The range check covers plain integers too: 400 nines are close to 1e400, far above the
    // largest double of about 1.8e308.
    const std::string long_integer(400, '9');
    Reader reader(long_integer);
    Number number;
    EXPECT_FALSE(reader.read_number(number));
    EXPECT_EQ(reader.error().message, "number out of range");
}

// Shows the order of calls a caller must keep: after next_member or next_element returns true, the
// value is read or skipped before asking for the next one.
TEST(JsonReader, WalksObjectsAndArrays) {
    Reader reader(" {\"b\": [1, \"x\"], \"a\": {\"n\": null}, \"t\": true} ");
    std::string name;
    std::vector<std::string> seen;
    ASSERT_TRUE(reader.begin_object());
    // next_member returns false both at the closing brace and on an error, so the loop's end alone
    // does not prove success; the ok() check after it tells the two apart.
    while (reader.next_member(name)) {
        seen.push_back(name);
        if (name == "b") {
            // Peeking consumes nothing, so begin_array still finds the opening bracket.
            ASSERT_EQ(reader.peek(), Kind::array);
            ASSERT_TRUE(reader.begin_array());
            Number number;
            std::string text;
            ASSERT_TRUE(reader.next_element());
            ASSERT_TRUE(reader.read_number(number));
            EXPECT_EQ(number.text, "1");
            ASSERT_TRUE(reader.next_element());
            ASSERT_TRUE(reader.read_string(text));
            EXPECT_EQ(text, "x");
            // This last call, the one that returns false, also moves past the closing bracket.
            // Without it the outer loop would not stand at the comma before "a".
            EXPECT_FALSE(reader.next_element());
        } else if (name == "t") {
            bool value = false;
            ASSERT_TRUE(reader.read_bool(value));
            EXPECT_TRUE(value);
        } else {
            EXPECT_EQ(reader.peek(), Kind::object);
            // Passes over the nested object whole, so its member "n" does not turn up in the names
            // seen.
            ASSERT_TRUE(reader.skip());
        }
    }
    EXPECT_TRUE(reader.ok()) << reader.error().text();
    EXPECT_TRUE(reader.finish());
    // Names come in document order, not sorted.
    EXPECT_EQ(seen, (std::vector<std::string>{"b", "a", "t"}));
}

// White space before the value is passed over, as in " true". A byte-order mark is not white
// space, so it gives invalid, as does an empty text.
TEST(JsonReader, PeeksTheKindOfTheNextValue) {
    struct Case {
        const char* json;
        Kind kind;
    };
    const Case cases[] = {
        {"null", Kind::null},     {" true", Kind::boolean}, {"false", Kind::boolean}, {"-1", Kind::number},
        {"7", Kind::number},      {"\"s\"", Kind::string},  {"[]", Kind::array},      {"{}", Kind::object},
        {"", Kind::invalid},      {"x", Kind::invalid},     {"\xEF\xBB\xBF", Kind::invalid},
    };
    for (const Case& c : cases) {
        Reader reader(c.json);
        EXPECT_EQ(reader.peek(), c.kind) << c.json;
    }
}

// A caller can refuse a member by its name before the colon or the value is looked at.
TEST(JsonReader, CallerFailsRightAfterAName) {
    // The second "a" lacks its colon, so looking past the name would give a different error from
    // the one expected.
    Reader reader("{\"a\":1,\n \"a\" 5}");
    std::string name;
    ASSERT_TRUE(reader.begin_object());
    ASSERT_TRUE(reader.next_member(name));
    ASSERT_TRUE(reader.skip());
    ASSERT_TRUE(reader.next_member(name));
    EXPECT_FALSE(reader.fail("duplicate field `a`"));
    EXPECT_EQ(reader.error().text(), "duplicate field `a` at line 2 column 4");
}

TEST(JsonReader, CallerFailsAtTheNextByte) {
    Reader reader("[\"a\",\n  \"b\"]");
    std::string text;
    ASSERT_TRUE(reader.begin_array());
    ASSERT_TRUE(reader.next_element());
    ASSERT_TRUE(reader.read_string(text));
    ASSERT_TRUE(reader.next_element());
    EXPECT_FALSE(reader.fail_at_next("trailing characters"));
    EXPECT_EQ(reader.error().text(), "trailing characters at line 2 column 3");
}

TEST(JsonReader, ReadingTheWrongKindFails) {
    struct Case {
        const char* name;
        const char* json;
        const char* error;
    };
    // A wrong kind is reported at the first byte of the value, so " 5" gives column 2. With no
    // value at all, the early end is reported and not a wrong type.
    const Case cases[] = {
        {"bool_from_string", "\"true\"", "invalid type: string, expected a boolean at line 1 column 1"},
        {"string_from_number", " 5", "invalid type: number, expected a string at line 1 column 2"},
        {"string_from_nothing", "", "EOF while parsing a value at line 1 column 0"},
    };
    for (const Case& c : cases) {
        Reader reader(c.json);
        std::string text;
        bool flag = false;
        // The row's name picks the call: one that starts with "bool" uses read_bool, any other
        // read_string. A new row has to be named to match.
        const bool read = std::string_view(c.name).starts_with("bool") ? reader.read_bool(flag) : reader.read_string(text);
        EXPECT_FALSE(read) << c.name;
        EXPECT_EQ(reader.error().text(), c.error) << c.name;
    }
}

TEST(JsonReader, KeepsTheFirstError) {
    // Holds two faults: the missing comma, noticed at the 2 in column 4, and the x after the list.
    // Only the first may be reported.
    Reader reader("[1 2] x");
    ASSERT_TRUE(reader.begin_array());
    ASSERT_TRUE(reader.next_element());
    ASSERT_TRUE(reader.skip());
    // False here means an error, not the end of the list, which is why ok() is asked next.
    EXPECT_FALSE(reader.next_element());
    EXPECT_FALSE(reader.ok());
    EXPECT_FALSE(reader.skip());
    EXPECT_FALSE(reader.finish());
    // The byte at the fault is a digit, yet after an error peek gives invalid, so a caller that
    // branches on the kind does not go on reading.
    EXPECT_EQ(reader.peek(), Kind::invalid);
    EXPECT_EQ(reader.error().text(), "expected `,` or `]` at line 1 column 4");
}

}  // namespace
}  // namespace tirzel::json
