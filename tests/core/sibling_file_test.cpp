/*
 * Runs a table of JSON texts through read_sibling_reg_names and compares the names it returns, in
 * order, with the expected ones. The names are the keys of the top-level "reg" object, unescaped,
 * sorted by byte and listed once; the values beside them do not matter. A text that is not wholly
 * valid JSON in valid UTF-8, or whose last "reg" is not an object, gives an empty list.
 */
#include "core/sibling_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tirzel {
namespace {

TEST(SiblingFile, ReadsTheNamesOfReg) {
    using Names = std::vector<std::string>;
    struct Case {
        const char* name;
        std::string bytes;
        Names expected;
    };
    // A later "reg" replaces an earlier one and is not merged with it, so a followed by b gives
    // only b. Byte order puts "B" (0x42) before "a" (0x61), and the two-byte name starting with
    // 0xC3 after "z".
    const Case cases[] = {
        {"names_sorted_bytewise_values_ignored",
         R"({"version":2,"reg":{"z|HKLM|K|v":{"old":[1,2]},"a":null,"B":"x","\u00e9":1},"files":[]})",
         {"B", "a", "z|HKLM|K|v", "\xC3\xA9"}},
        {"policy_key_name_decoded", R"({"reg":{"1|HKLM|SOFTWARE\\Policies\\Google\\Chrome|MetricsReportingEnabled":0}})",
         {"1|HKLM|SOFTWARE\\Policies\\Google\\Chrome|MetricsReportingEnabled"}},
        {"duplicate_names_once", R"({"reg":{"a":1,"b":2,"a":3}})", {"a", "b"}},
        {"later_reg_counts", R"({"reg":{"a":1},"reg":{"b":1}})", {"b"}},
        {"later_reg_object_after_other_kind", R"({"reg":5,"reg":{"b":1}})", {"b"}},
        {"whitespace_after", "{\"reg\":{\"a\":1}} \r\n\t", {"a"}},
        {"empty_reg", R"({"reg":{}})", {}},
        {"later_reg_not_object", R"({"reg":{"a":1},"reg":[]})", {}},
        {"reg_array", R"({"reg":["a"]})", {}},
        {"reg_null", R"({"reg":null})", {}},
        {"reg_missing", R"({"other":{"a":1}})", {}},
        {"reg_other_case", R"({"Reg":{"a":1}})", {}},
        {"top_level_array", R"([{"reg":{"a":1}}])", {}},
        {"syntax_error_after_reg", R"({"reg":{"a":1},"x":[1,]})", {}},
        {"syntax_error_inside_reg_value", R"({"reg":{"a":{"b" 1}}})", {}},
        {"text_after_value", R"({"reg":{"a":1}} x)", {}},
        {"second_value", R"({"reg":{"a":1}}{})", {}},
        {"byte_order_mark", "\xEF\xBB\xBF{\"reg\":{\"a\":1}}", {}},
        {"invalid_utf8_name", "{\"reg\":{\"a\xFF\":1}}", {}},
        {"invalid_utf8_elsewhere", "{\"reg\":{\"a\":1},\"x\":\"\xC3\"}", {}},
        {"empty_file", "", {}},
        {"unclosed", R"({"reg":{"a":1})", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(read_sibling_reg_names(c.bytes), c.expected) << c.name;
}

}  // namespace
}  // namespace tirzel
