// The check every fuzz target uses: a broken property prints what broke and aborts, which
// libFuzzer reports as a finding and saves the input for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#define FUZZ_CHECK(condition, what)                                                         \
    do {                                                                                    \
        if (!(condition)) {                                                                 \
            std::fprintf(stderr, "%s:%d: property broken: %s\n  %s\n", __FILE__, __LINE__, \
                         #condition, std::string(what).c_str());                            \
            std::abort();                                                                   \
        }                                                                                   \
    } while (false)

namespace tirzel::fuzz {

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// True when `text` ends in " at line {digits} column {digits}" after a non-empty message.
inline bool has_position_suffix(std::string_view text) {
    const auto take_digits_back = [&text]() {
        std::size_t count = 0;
        while (count < text.size() && text[text.size() - 1 - count] >= '0' && text[text.size() - 1 - count] <= '9') ++count;
        text.remove_suffix(count);
        return count > 0;
    };
    const auto take_back = [&text](std::string_view tail) {
        if (!text.ends_with(tail)) return false;
        text.remove_suffix(tail.size());
        return true;
    };
    return take_digits_back() && take_back(" column ") && take_digits_back() && take_back(" at line ") &&
           !text.empty();
}

}  // namespace tirzel::fuzz
