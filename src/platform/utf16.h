// UTF-8 in memory, UTF-16 at the operating system: conversions both ways.
#pragma once

#include <string>
#include <string_view>

namespace tirzel {

// Invalid UTF-8 input becomes U+FFFD per maximal bad subsequence.
std::u16string utf8_to_utf16(std::string_view text);

// Lenient: every unpaired surrogate becomes U+FFFD; never fails.
std::string utf16_to_utf8(std::u16string_view units);

bool is_valid_utf8(std::string_view bytes);

// No unpaired surrogate.
bool is_valid_utf16(std::u16string_view units);

// Every invalid sequence becomes U+FFFD; never fails.
std::string utf8_lossy(std::string_view bytes);

}  // namespace tirzel
