// The registry operations the policy engine uses, written once over the RegistryApi seam.
// Every call opens and closes its own keys and caches nothing.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/result.h"
#include "reg/reg_value.h"
#include "reg/registry_api.h"

namespace tirzel {

// Turns raw value data into a RegValue by its registry type (REG_SZ/REG_EXPAND_SZ -> Str,
// REG_DWORD of 4+ bytes -> Dword, anything else -> Bin).
RegValue decode_reg_value(std::uint32_t type, std::span<const std::uint8_t> data);

class Registry {
public:
    explicit Registry(reg::RegistryApi& api) : api_(api) {}

    RegValue read_value(std::string_view path, std::string_view name) const;
    Status write_value(std::string_view path, std::string_view name, const RegValue& value) const;
    std::vector<std::pair<std::string, RegValue>> list_values(std::string_view path) const;
    std::vector<std::string> list_subkeys(std::string_view path) const;
    // Deletes each key of `paths`, in order, that exists and holds no values and no subkeys.
    void remove_empty_keys(std::span<const std::string_view> paths) const;

    reg::RegistryApi& api() const { return api_; }

private:
    reg::RegistryApi& api_;
};

}  // namespace tirzel
