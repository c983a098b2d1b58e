// The update server's manifest "version.json" and its strict reading.
#pragma once

#include <string>
#include <string_view>

#include "platform/result.h"

namespace tirzel {

struct Info {
    std::string version;  // as received: neither trimmed nor stripped
    std::string sha256;
    std::string file;
    std::string notes;  // optional, empty when absent
};

// The manifest's name in a type message: "struct Info".
std::string_view describe_info();

// An object with the string members "version", "sha256", "file" and optionally "notes" (others
// skipped), or an array of three or four strings in that order. Failure: "{why} at line {} column {}".
Result<Info> parse_info(std::string_view text);

}  // namespace tirzel
