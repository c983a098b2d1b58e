// nlohmann::json as a second opinion on a text. It skips a leading byte-order mark and stops at
// the first NUL byte; the strict reader refuses both, so such texts get no opinion (discarded).
// It also refuses numbers beyond a double, which the strict reader accepts wherever it only
// skips a value, so those are read as 0 here: no property looks at a skipped number.
#pragma once

#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <string_view>

namespace tirzel::fuzz {

inline std::string without_huge_numbers(std::string_view text) {
    static const std::regex number_grammar(R"(-?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?)");
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '"') {  // copy the string whole, escapes included
            std::size_t end = i + 1;
            while (end < text.size() && text[end] != '"') end += text[end] == '\\' ? 2 : 1;
            end = std::min(end + 1, text.size());
            out.append(text.substr(i, end - i));
            i = end;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            std::size_t end = i + 1;
            while (end < text.size() && std::string_view("+-.0123456789eE").find(text[end]) != std::string_view::npos) ++end;
            const std::string literal(text.substr(i, end - i));
            const bool is_huge = std::regex_match(literal, number_grammar) && std::isinf(std::strtod(literal.c_str(), nullptr));
            out += is_huge ? "0" : literal;
            i = end;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

inline nlohmann::json parse_elsewhere(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF") || text.find('\0') != std::string_view::npos)
        return nlohmann::json(nlohmann::json::value_t::discarded);
    return nlohmann::json::parse(without_huge_numbers(text), nullptr, false);
}

}  // namespace tirzel::fuzz
