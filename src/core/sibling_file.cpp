// Reads the sibling tool's file strictly: any error anywhere leaves nothing to show.
#include "core/sibling_file.h"

#include <algorithm>
#include <optional>

#include "json/json_reader.h"

namespace tirzel {
namespace {

// The member names of an object, or nothing for a value of another kind (which is skipped).
std::optional<std::vector<std::string>> read_member_names(json::Reader& reader) {
    if (reader.peek() != json::Kind::object) {
        reader.skip();
        return std::nullopt;
    }
    std::vector<std::string> names;
    std::string name;
    if (!reader.begin_object()) return std::nullopt;
    while (reader.next_member(name)) {
        names.push_back(name);
        if (!reader.skip()) break;
    }
    return names;
}

}  // namespace

std::vector<std::string> read_sibling_reg_names(std::string_view file_bytes) {
    json::Reader reader(file_bytes);
    if (reader.peek() != json::Kind::object) return {};
    // The reader's errors are sticky: a failure anywhere makes finish() fail.
    std::optional<std::vector<std::string>> reg;
    std::string name;
    reader.begin_object();
    while (reader.next_member(name)) {
        if (name == "reg") {
            reg = read_member_names(reader);
        } else {
            reader.skip();
        }
    }
    if (!reader.finish() || !reg) return {};
    std::sort(reg->begin(), reg->end());
    reg->erase(std::unique(reg->begin(), reg->end()), reg->end());
    return std::move(*reg);
}

}  // namespace tirzel
