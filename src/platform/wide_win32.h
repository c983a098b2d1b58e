// UTF-8 text as the wide strings Win32's W functions take.
#pragma once

#include <string>
#include <string_view>

#include "platform/utf16.h"

namespace tirzel::platform {

inline std::wstring to_wide(std::string_view text) {
    const std::u16string units = utf8_to_utf16(text);
    return std::wstring(units.begin(), units.end());
}

}  // namespace tirzel::platform
