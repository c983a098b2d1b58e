// A deliberately separate look at a document the strict reader accepted: the member names of
// its top-level object, found by bracket counting rather than by the reader under test.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tirzel::fuzz {

// Decodes the string whose opening quote is at `i`; leaves `i` on the closing quote. Escapes
// of non-ASCII characters become the byte 0xFF: no name we look for contains one.
inline std::string scan_string(std::string_view text, std::size_t& i) {
    std::string out;
    for (++i; i < text.size() && text[i] != '"'; ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        ++i;
        if (i >= text.size()) break;
        if (text[i] != 'u') {
            const std::string_view plain = "\"\\/\b\f\n\r\t";
            const std::size_t k = std::string_view("\"\\/bfnrt").find(text[i]);
            out += k == std::string_view::npos ? text[i] : plain[k];
            continue;
        }
        unsigned unit = 0;
        for (std::size_t k = 1; k <= 4 && i + k < text.size(); ++k) {
            const char c = text[i + k];
            unit = unit * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
        }
        out += unit < 0x80 ? static_cast<char>(unit) : '\xFF';
        i += 4;
    }
    return out;
}

// Valid JSON assumed. Empty when the top-level value is not an object.
inline std::vector<std::string> top_level_member_names(std::string_view text) {
    std::vector<std::string> names;
    int depth = 0;
    bool is_object = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            std::string s = scan_string(text, i);
            std::size_t next = i + 1;
            while (next < text.size() && (text[next] == ' ' || text[next] == '\t' || text[next] == '\n' || text[next] == '\r'))
                ++next;
            if (depth == 1 && is_object && next < text.size() && text[next] == ':') names.push_back(std::move(s));
        } else if (c == '{' || c == '[') {
            if (depth == 0) is_object = c == '{';
            ++depth;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return names;
}

inline bool top_level_is_object(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    return first != std::string_view::npos && text[first] == '{';
}

inline std::size_t count_of(const std::vector<std::string>& names, std::string_view name) {
    std::size_t count = 0;
    for (const std::string& n : names) count += n == name ? 1 : 0;
    return count;
}

}  // namespace tirzel::fuzz
