// UTF-8 text as the wide strings Win32's W functions take, and their wide text as UTF-8.
#pragma once

#include <string>
#include <string_view>

#include "platform/utf16.h"

namespace tirzel::platform {

inline std::wstring to_wide(std::string_view text) {
    const std::u16string units = utf8_to_utf16(text);
    return std::wstring(units.begin(), units.end());
}

inline std::string to_utf8(std::wstring_view text) {
    return utf16_to_utf8(std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

}  // namespace tirzel::platform
