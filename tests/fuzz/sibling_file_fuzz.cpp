// The sibling tool's "backup.json": the names read are sorted, unique, valid UTF-8 and exactly
// the members of the last top-level "reg" as a second, independent JSON parser sees them; and
// a file in which that parser finds names is only given no names when the strict reader
// refuses the whole text.
#include <algorithm>

#include "core/sibling_file.h"
#include "fuzz_check.h"
#include "json/json_reader.h"
#include "other_parser.h"
#include "platform/utf16.h"

namespace tirzel::fuzz {
namespace {

std::vector<std::string> names_elsewhere(std::string_view text) {
    const nlohmann::json root = parse_elsewhere(text);
    if (!root.is_object() || !root.contains("reg") || !root["reg"].is_object()) return {};
    std::vector<std::string> names;
    for (const auto& [name, value] : root["reg"].items()) names.push_back(name);
    return names;
}

bool strict_reader_accepts(std::string_view text) {
    json::Reader reader(text);
    return reader.skip() && reader.finish();
}

}  // namespace
}  // namespace tirzel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tirzel;
    using namespace tirzel::fuzz;
    const std::string_view text = as_text(data, size);
    const std::vector<std::string> names = read_sibling_reg_names(text);
    FUZZ_CHECK(std::adjacent_find(names.begin(), names.end(), std::greater_equal<>()) == names.end(), text);
    for (const std::string& name : names) FUZZ_CHECK(is_valid_utf8(name), name);

    if (text.starts_with("\xEF\xBB\xBF")) FUZZ_CHECK(names.empty(), text);
    const std::vector<std::string> expected = names_elsewhere(text);
    if (!names.empty()) FUZZ_CHECK(names == expected, text);
    if (names.empty() && !expected.empty()) FUZZ_CHECK(!strict_reader_accepts(text), text);
    return 0;
}
