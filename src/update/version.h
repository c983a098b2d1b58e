// Version texts as lists of numbers, and their order.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace tirzel {

// Trimmed, leading lower-case "v"s dropped, split at every "."; never empty.
std::vector<std::uint32_t> parse_version(std::string_view text);

// An optional "+" and 1+ ASCII digits up to 4294967295 give their value; anything else 0.
std::uint32_t parse_version_piece(std::string_view piece);

// Removes Unicode White_Space characters from both ends of UTF-8 text.
std::string_view trim_white_space(std::string_view text);

// Lexicographic: the first differing number decides, else the longer list is greater.
// Negative, zero or positive like a three-way comparison of a with b.
int compare_versions(std::string_view a, std::string_view b);

}  // namespace tirzel
