// What the machine currently holds: tweak states, the ad-blocker, the sibling tool's switches
// and Chrome's executable.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/catalogue.h"
#include "core/data_files.h"
#include "reg/registry.h"

namespace tirzel {

struct App;

enum class TweakState : std::uint8_t { On = 0, Off = 1, SetDifferently = 2 };

// "{path}|{name}", exact case.
std::string backup_key(const PolicyEntry& entry);

TweakState tweak_state(const Registry& registry, std::span<const PolicyEntry> entries);
bool tweak_in_backup(const BackupMap& backup, std::span<const PolicyEntry> entries);
// A "reg" member name of the sibling tool's file -> lower-cased "{path}|{name}", or nothing.
std::optional<std::string> sibling_key_filter(std::string_view member_name);
std::optional<std::string> find_chrome();
// Recomputes tweak_states, adblock_installed and sibling_keys.
void rescan(App& app);

}  // namespace tirzel
