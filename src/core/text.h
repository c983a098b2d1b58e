// Text helpers of the policy engine.
#pragma once

#include <string>
#include <string_view>

namespace tirzel {

// Unicode default lower-case mapping (UnicodeData.txt plus SpecialCasing.txt's unconditional
// and final-sigma rules) of UTF-8 text.
std::string unicode_lower(std::string_view text);

// Equal length and equal bytes once ASCII A-Z are folded to a-z; nothing else is folded.
bool ascii_iequal(std::string_view a, std::string_view b);

}  // namespace tirzel
