// The seam of raw registry calls on HKEY_LOCAL_MACHINE, 64-bit view, shaped like the Win32 ones.
// Statuses are Win32 error codes. Backends: registry_win32.cpp (the real API) and
// registry_memory.cpp (an emulation for the POSIX build and the tests).
#pragma once

#include <cstdint>
#include <string_view>

namespace tirzel::reg {

using KeyHandle = void*;

// Win32 status codes the operations rely on.
inline constexpr long error_success = 0;
inline constexpr long error_file_not_found = 2;
inline constexpr long error_access_denied = 5;
inline constexpr long error_more_data = 234;
inline constexpr long error_no_more_items = 259;

// Registry value types.
inline constexpr std::uint32_t reg_none = 0;
inline constexpr std::uint32_t reg_sz = 1;
inline constexpr std::uint32_t reg_expand_sz = 2;
inline constexpr std::uint32_t reg_binary = 3;
inline constexpr std::uint32_t reg_dword = 4;
inline constexpr std::uint32_t reg_dword_big_endian = 5;
inline constexpr std::uint32_t reg_multi_sz = 7;
inline constexpr std::uint32_t reg_qword = 11;

struct RegistryApi {
    virtual ~RegistryApi() = default;
    // RegOpenKeyExW(HKLM, path, 0, KEY_READ | KEY_WOW64_64KEY, &out)
    virtual long open_key(std::u16string_view path, KeyHandle& out) = 0;
    // RegCreateKeyExW(HKLM, path, 0, nullptr, REG_OPTION_NON_VOLATILE,
    //                 KEY_READ | KEY_WRITE | KEY_WOW64_64KEY, nullptr, &out, nullptr)
    virtual long create_key(std::u16string_view path, KeyHandle& out) = 0;
    // RegQueryValueExW(key, name, nullptr, &type, data, &size); data may be null for the size.
    virtual long query_value(KeyHandle key, std::u16string_view name, std::uint32_t& type,
                             std::uint8_t* data, std::uint32_t& size) = 0;
    // RegSetValueExW(key, name, 0, type, data, size)
    virtual long set_value(KeyHandle key, std::u16string_view name, std::uint32_t type,
                           const std::uint8_t* data, std::uint32_t size) = 0;
    // RegDeleteValueW(key, name)
    virtual long delete_value(KeyHandle key, std::u16string_view name) = 0;
    // RegEnumValueW(key, index, name, &count, ...): count in units, in/out, without the NUL.
    virtual long enum_value(KeyHandle key, std::uint32_t index, char16_t* name,
                            std::uint32_t& count) = 0;
    // RegEnumKeyExW(key, index, name, &count, ...)
    virtual long enum_key(KeyHandle key, std::uint32_t index, char16_t* name,
                          std::uint32_t& count) = 0;
    // RegDeleteKeyExW(HKLM, path, KEY_WOW64_64KEY, 0)
    virtual long delete_key(std::u16string_view path) = 0;
    // RegCloseKey(key)
    virtual void close_key(KeyHandle key) = 0;
};

}  // namespace tirzel::reg
