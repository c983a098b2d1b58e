// Version texts: parsing into number lists and comparing them.
#include "update/version.h"

#include <algorithm>

namespace tirzel {
namespace {

// Unicode White_Space, as code points.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// Decodes the code point starting at `i` of valid-or-not UTF-8; `length` is set to the bytes it
// spans. Invalid bytes decode as themselves, which is never white space above 0x7F.
char32_t decode_at(std::string_view s, std::size_t i, std::size_t& length) {
    const auto b = static_cast<unsigned char>(s[i]);
    length = 1;
    if (b < 0x80) return b;
    const std::size_t need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    if (need == 1 || i + need > s.size()) return 0xFFFD;
    char32_t c = b & (0x7F >> need);
    for (std::size_t k = 1; k < need; ++k) {
        const auto cont = static_cast<unsigned char>(s[i + k]);
        if ((cont & 0xC0) != 0x80) return 0xFFFD;
        c = (c << 6) | (cont & 0x3F);
    }
    length = need;
    return c;
}

}  // namespace

std::string_view trim_white_space(std::string_view s) {
    std::size_t start = 0;
    while (start < s.size()) {
        std::size_t length = 0;
        if (!is_white_space(decode_at(s, start, length))) break;
        start += length;
    }
    std::size_t end = start;  // one past the last byte that is not white space
    for (std::size_t i = start; i < s.size();) {
        std::size_t length = 0;
        const bool white = is_white_space(decode_at(s, i, length));
        i += length;
        if (!white) end = i;
    }
    return s.substr(start, end - start);
}

std::uint32_t parse_version_piece(std::string_view piece) {
    if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
    if (piece.empty()) return 0;
    std::uint64_t value = 0;
    for (const char c : piece) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > 0xFFFF'FFFFu) return 0;
    }
    return static_cast<std::uint32_t>(value);
}

std::vector<std::uint32_t> parse_version(std::string_view text) {
    text = trim_white_space(text);
    while (!text.empty() && text.front() == 'v') text.remove_prefix(1);
    std::vector<std::uint32_t> pieces;
    for (;;) {
        const std::size_t dot = text.find('.');
        pieces.push_back(parse_version_piece(text.substr(0, dot)));
        if (dot == std::string_view::npos) return pieces;
        text.remove_prefix(dot + 1);
    }
}

int compare_versions(std::string_view a, std::string_view b) {
    const std::vector<std::uint32_t> left = parse_version(a);
    const std::vector<std::uint32_t> right = parse_version(b);
    if (std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end())) return -1;
    if (std::lexicographical_compare(right.begin(), right.end(), left.begin(), left.end())) return 1;
    return 0;
}

}  // namespace tirzel
