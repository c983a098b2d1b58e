// The sibling tool Pellcrest's "backup.json", read only: the member names of its "reg" object.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tirzel {

// The names of the top-level member "reg" when it is an object, sorted bytewise and each
// once; empty when the bytes are not one strict JSON value (whitespace may follow it), the top
// level is not an object, or "reg" is absent or not an object. A repeated "reg" counts last.
std::vector<std::string> read_sibling_reg_names(std::string_view file_bytes);

}  // namespace tirzel
