// The manifest: a refused document gives "{why} at line {} column {}" with one of the reader's
// known descriptions; an accepted one names none of its four fields twice (seen by a separate
// scan), holds the three required ones, and gives the same texts as a second JSON parser.
#include <algorithm>
#include <array>
#include <string>

#include "fuzz_check.h"
#include "member_scan.h"
#include "other_parser.h"
#include "update/manifest.h"

namespace tirzel::fuzz {
namespace {

constexpr std::array<std::string_view, 4> fields = {"version", "sha256", "file", "notes"};

// Every description that can reach the user through a manifest.
bool is_known_description(std::string_view why) {
    static constexpr std::string_view exact[] = {
        "expected value", "trailing characters", "trailing comma", "EOF while parsing a value",
        "EOF while parsing an object", "EOF while parsing a list", "EOF while parsing a string",
        "expected `:`", "expected `,` or `}`", "expected `,` or `]`", "expected ident",
        "key must be a string", "invalid escape", "invalid number", "number out of range",
        "invalid unicode code point", "lone leading surrogate in hex escape",
        "unexpected end of hex escape", "control character (\\u0000-\\u001F) found while parsing a string",
        "recursion limit exceeded",
    };
    for (const std::string_view e : exact) {
        if (why == e) return true;
    }
    for (const std::string_view field : fields) {
        const std::string quoted = "`" + std::string(field) + "`";
        if (why == "missing field " + quoted || why == "duplicate field " + quoted) return true;
    }
    if (why.starts_with("invalid type: ")) {
        return why.ends_with(", expected a string") || why.ends_with(", expected struct Info");
    }
    if (why.starts_with("invalid length ")) return why.ends_with(", expected struct Info with 4 elements");
    return false;
}

std::string_view description_of(std::string_view error) {
    return error.substr(0, error.rfind(" at line "));
}

void check_accepted(std::string_view text, const Info& info) {
    const nlohmann::json root = parse_elsewhere(text);
    FUZZ_CHECK(!root.is_discarded(), text);
    const std::array<const std::string*, 4> values = {&info.version, &info.sha256, &info.file, &info.notes};
    if (top_level_is_object(text)) {
        const std::vector<std::string> names = top_level_member_names(text);
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const std::size_t count = count_of(names, fields[i]);
            FUZZ_CHECK(count == 1 || (count == 0 && fields[i] == "notes"), text);
            const std::string key(fields[i]);
            const std::string expected = root.contains(key) ? root[key].get<std::string>() : std::string();
            FUZZ_CHECK(*values[i] == expected, text);
        }
        return;
    }
    FUZZ_CHECK(root.is_array() && (root.size() == 3 || root.size() == 4), text);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::string expected = i < root.size() ? root[i].get<std::string>() : std::string();
        FUZZ_CHECK(*values[i] == expected, text);
    }
}

// True when a second JSON parser reads the text as a valid manifest. Such a text may only be
// refused for the depth limit that parser lacks.
bool is_manifest_elsewhere(std::string_view text) {
    const nlohmann::json root = parse_elsewhere(text);
    if (root.is_array()) {
        if (root.size() != 3 && root.size() != 4) return false;
        for (const nlohmann::json& element : root) {
            if (!element.is_string()) return false;
        }
        return true;
    }
    if (!root.is_object()) return false;
    const std::vector<std::string> names = top_level_member_names(text);
    for (const std::string_view field : fields) {
        const std::size_t count = count_of(names, field);
        if (count > 1 || (count == 0 && field != "notes")) return false;
        if (count == 1 && !root[std::string(field)].is_string()) return false;
    }
    return true;
}

// "... at line {line} column {column}": the line exists and the column lies within it; a
// text that ended too early is reported at its very end.
void check_position(std::string_view text, std::string_view error) {
    const std::size_t at = error.rfind(" at line ");
    const std::size_t line = std::stoul(std::string(error.substr(at + 9)));
    const std::size_t column = std::stoul(std::string(error.substr(error.rfind(' ') + 1)));
    std::size_t line_start = 0;
    for (std::size_t n = 1; n < line; ++n) {
        line_start = text.find('\n', line_start);
        FUZZ_CHECK(line_start != std::string_view::npos, error);
        ++line_start;
    }
    const std::size_t line_end = std::min(text.find('\n', line_start), text.size());
    FUZZ_CHECK(line >= 1 && column <= line_end - line_start, error);
    if (error.starts_with("EOF while parsing"))
        FUZZ_CHECK(line_end == text.size() && column == text.size() - line_start, error);
}

void check_refused(std::string_view text, const std::string& error) {
    FUZZ_CHECK(has_position_suffix(error), error);
    check_position(text, error);
    const std::string_view why = description_of(error);
    FUZZ_CHECK(is_known_description(why), error);
    if (is_manifest_elsewhere(text)) FUZZ_CHECK(why == "recursion limit exceeded", error);
}

}  // namespace
}  // namespace tirzel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tirzel;
    using namespace tirzel::fuzz;
    const std::string_view text = as_text(data, size);
    const Result<Info> info = parse_info(text);
    if (info.ok()) {
        check_accepted(text, info.value);
    } else {
        check_refused(text, info.error);
    }
    return 0;
}
