// A registry value as read, written and backed up.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace tirzel {

// Holds a registry value as a number, text, raw bytes or an explicit absence, each comparable by
// content.
struct Dword {
    std::uint32_t value = 0;
    bool operator==(const Dword&) const = default;
};
struct Str {
    std::string text;  // UTF-8
    bool operator==(const Str&) const = default;
};
struct Bin {
    std::vector<std::uint8_t> bytes;
    bool operator==(const Bin&) const = default;
};
struct Missing {
    bool operator==(const Missing&) const = default;
};

using RegValue = std::variant<Dword, Str, Bin, Missing>;

// A default-constructed RegValue is Dword 0, the first alternative, so absence has to be assigned
// as Missing.
inline bool is_missing(const RegValue& v) { return std::holds_alternative<Missing>(v); }

}  // namespace tirzel
