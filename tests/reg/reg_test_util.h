// Helpers for the registry tests: byte builders and readable printing of values.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "reg/reg_value.h"

namespace tirzel {

inline void PrintTo(const Dword& v, std::ostream* os) { *os << "Dword{" << v.value << "}"; }
inline void PrintTo(const Str& v, std::ostream* os) { *os << "Str{\"" << v.text << "\"}"; }
inline void PrintTo(const Bin& v, std::ostream* os) {
    *os << "Bin{";
    for (std::size_t i = 0; i < v.bytes.size(); ++i) *os << (i ? "," : "") << int(v.bytes[i]);
    *os << "}";
}
inline void PrintTo(const Missing&, std::ostream* os) { *os << "Missing"; }

namespace test {

using Bytes = std::vector<std::uint8_t>;

// UTF-16 units as little-endian bytes, without any NUL that the text does not hold itself.
inline Bytes le_units(std::u16string_view units) {
    Bytes bytes;
    for (char16_t unit : units) {
        bytes.push_back(std::uint8_t(unit));
        bytes.push_back(std::uint8_t(unit >> 8));
    }
    return bytes;
}

inline Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace test
}  // namespace tirzel
