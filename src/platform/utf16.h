// UTF-8 in memory, UTF-16 at the operating system: conversions both ways.
#pragma once

#include <cstddef>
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

// One code point decoded at `pos` (< bytes.size()). An invalid sequence gives U+FFFD with
// `is_valid` false, and `length` covers its maximal subpart (at least one byte).
struct Utf8Char {
    char32_t code_point;
    std::size_t length;
    bool is_valid;
};
Utf8Char decode_utf8_at(std::string_view bytes, std::size_t pos);

// Appends a Unicode scalar value as UTF-8.
void append_utf8(std::string& out, char32_t code_point);

}  // namespace tirzel
