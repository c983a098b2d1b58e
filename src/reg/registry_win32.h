// The real registry behind the RegistryApi seam: HKEY_LOCAL_MACHINE in the 64-bit view.
#pragma once

#include "reg/registry_api.h"

namespace tirzel::reg {

// Holds no state: the caller owns each handle it gets from open_key or create_key and must pass it
// to close_key, since nothing here closes it on destruction. Deleting a key goes by path and needs
// no handle.
class Win32Registry final : public RegistryApi {
public:
    long open_key(std::u16string_view path, KeyHandle& out) override;
    long create_key(std::u16string_view path, KeyHandle& out) override;
    // `size` is both input and output, so reset it to the buffer's capacity before each call.
    long query_value(KeyHandle key, std::u16string_view name, std::uint32_t& type,
                     std::uint8_t* data, std::uint32_t& size) override;
    long set_value(KeyHandle key, std::u16string_view name, std::uint32_t type,
                   const std::uint8_t* data, std::uint32_t size) override;
    long delete_value(KeyHandle key, std::u16string_view name) override;
    long enum_value(KeyHandle key, std::uint32_t index, char16_t* name,
                    std::uint32_t& count) override;
    long enum_key(KeyHandle key, std::uint32_t index, char16_t* name,
                  std::uint32_t& count) override;
    long delete_key(std::u16string_view path) override;
    void close_key(KeyHandle key) override;
};

}  // namespace tirzel::reg
