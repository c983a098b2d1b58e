// The seam over the Win32 registry calls. Paths and names go out as NUL-terminated UTF-16;
// wchar_t and char16_t are both 16-bit units on Windows.
#include "reg/registry_win32.h"

#include <windows.h>

#include <string>

namespace tirzel::reg {

namespace {

// Each call turns its path or name into a temporary NUL-terminated wide string, makes one Win32
// call and hands the status back unchanged, so callers compare it with ERROR_SUCCESS. Handles come
// from open_key or create_key, serve the value and enumeration calls, and end in close_key.
// Nothing is cached between calls.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

std::wstring wide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }

HKEY hkey(KeyHandle key) { return static_cast<HKEY>(key); }

}  // namespace

long Win32Registry::open_key(std::u16string_view path, KeyHandle& out) {
    HKEY key = nullptr;
    // KEY_WOW64_64KEY keeps a 32-bit process from being redirected to WOW6432Node; create_key and
    // delete_key pass it too, so all three see the same keys.
    const LSTATUS status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, wide(path).c_str(), 0,
                                         KEY_READ | KEY_WOW64_64KEY, &key);
    // On failure `out` keeps the caller's value, so the status must be checked before the handle
    // is used.
    if (status == ERROR_SUCCESS) out = key;
    return status;
}

long Win32Registry::create_key(std::u16string_view path, KeyHandle& out) {
    HKEY key = nullptr;
    // Opens the key if it already exists, so success does not mean that it is new.
    const LSTATUS status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, wide(path).c_str(), 0, nullptr,
                                           REG_OPTION_NON_VOLATILE,
                                           KEY_READ | KEY_WRITE | KEY_WOW64_64KEY, nullptr, &key,
                                           nullptr);
    if (status == ERROR_SUCCESS) out = key;
    return status;
}

long Win32Registry::query_value(KeyHandle key, std::u16string_view name, std::uint32_t& type,
                                std::uint8_t* data, std::uint32_t& size) {
    DWORD raw_type = REG_NONE;
    // In: the capacity of `data` in bytes; out: the value's size. With null `data` the call only
    // reports the size, and a short buffer gives ERROR_MORE_DATA.
    DWORD raw_size = size;
    const LSTATUS status =
        RegQueryValueExW(hkey(key), wide(name).c_str(), nullptr, &raw_type, data, &raw_size);
    type = raw_type;
    size = raw_size;
    return status;
}

long Win32Registry::set_value(KeyHandle key, std::u16string_view name, std::uint32_t type,
                              const std::uint8_t* data, std::uint32_t size) {
    return RegSetValueExW(hkey(key), wide(name).c_str(), 0, type, data, size);
}

long Win32Registry::delete_value(KeyHandle key, std::u16string_view name) {
    return RegDeleteValueW(hkey(key), wide(name).c_str());
}

long Win32Registry::enum_value(KeyHandle key, std::uint32_t index, char16_t* name,
                               std::uint32_t& count) {
    // Counted in UTF-16 units, not bytes: the capacity going in includes the terminator, the
    // length coming out does not. With room for 256, the name "Path" returns 4.
    DWORD units = count;
    const LSTATUS status = RegEnumValueW(hkey(key), index, reinterpret_cast<wchar_t*>(name),
                                         &units, nullptr, nullptr, nullptr, nullptr);
    count = units;
    return status;
}

long Win32Registry::enum_key(KeyHandle key, std::uint32_t index, char16_t* name,
                             std::uint32_t& count) {
    DWORD units = count;
    const LSTATUS status = RegEnumKeyExW(hkey(key), index, reinterpret_cast<wchar_t*>(name),
                                         &units, nullptr, nullptr, nullptr, nullptr);
    count = units;
    return status;
}

long Win32Registry::delete_key(std::u16string_view path) {
    // Fails while the key still has subkeys, so a tree must be deleted from the leaves up.
    return RegDeleteKeyExW(HKEY_LOCAL_MACHINE, wide(path).c_str(), KEY_WOW64_64KEY, 0);
}

void Win32Registry::close_key(KeyHandle key) { RegCloseKey(hkey(key)); }

}  // namespace tirzel::reg
