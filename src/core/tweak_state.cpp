// Reads what the machine holds: each tweak's state, the ad-blocker in Chrome's profiles, the
// sibling tool's switched values and Chrome's executable. Nothing here writes.
#include "core/tweak_state.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "core/app.h"
#include "core/sibling_file.h"
#include "core/text.h"
#include "platform/platform.h"

namespace tirzel {

namespace {

// `path` is taken by value and serves as the accumulator, so with no parts the root comes back
// unchanged.
std::string join_all(std::string path, std::initializer_list<std::string_view> parts) {
    for (std::string_view part : parts) path = platform::join_path(path, part);
    return path;
}

// The type must agree as well as the content: a wanted number does not match a string holding the
// same digits. A missing value matches neither branch.
bool matches(const WantedValue& wanted, const RegValue& current) {
    if (const auto* number = std::get_if<WantedDword>(&wanted)) {
        const auto* dword = std::get_if<Dword>(&current);
        return dword && dword->value == number->value;
    }
    const auto* str = std::get_if<Str>(&current);
    return str && ascii_iequal(str->text, std::get<WantedStr>(wanted).text);
}

// Tries every name found under the user data folder, not only profiles; other entries simply lack
// the extension's subfolder. An unset variable or an unreadable folder counts as not installed.
bool adblock_in_profiles() {
    const std::optional<std::string> local = platform::env_var("LOCALAPPDATA");
    if (!local) return false;
    const std::string profiles = join_all(*local, {"Google", "Chrome", "User Data"});
    const Result<std::vector<std::string>> names = platform::list_dir(profiles);
    if (!names.ok()) return false;
    return std::any_of(names.value.begin(), names.value.end(), [&](const std::string& name) {
        return platform::path_exists(
            join_all(profiles, {name, "Extensions", ADBLOCK_EXTENSION_ID}));
    });
}

// An unset variable or an unreadable file gives an empty list, the same result as a file with no
// matching names.
std::vector<std::string> read_sibling_keys() {
    const std::optional<std::string> roaming = platform::env_var("APPDATA");
    if (!roaming) return {};
    const Result<std::string> bytes =
        platform::read_file(join_all(*roaming, {"Pellcrest", "backup.json"}));
    if (!bytes.ok()) return {};
    std::vector<std::string> keys;
    for (const std::string& name : read_sibling_reg_names(bytes.value)) {
        if (std::optional<std::string> key = sibling_key_filter(name))
            keys.push_back(std::move(*key));
    }
    return keys;
}

}  // namespace

// tweak_in_backup looks entries up by this exact text, so a backup key stored in another form
// would not be found.
std::string backup_key(const PolicyEntry& entry) {
    std::string key;
    key.reserve(entry.path.size() + 1 + entry.name.size());
    key.append(entry.path).append("|").append(entry.name);
    return key;
}

TweakState tweak_state(const Registry& registry, std::span<const PolicyEntry> entries) {
    // Every value is read before any comparison, so one state describes one moment.
    std::vector<RegValue> current;
    current.reserve(entries.size());
    for (const PolicyEntry& entry : entries)
        current.push_back(registry.read_value(entry.path, entry.name));

    std::size_t matched = 0;
    for (std::size_t i = 0; i < entries.size(); ++i)
        matched += matches(entries[i].wanted, current[i]);
    // With no entries both counts are zero, so an empty tweak reads as On.
    if (matched == entries.size()) return TweakState::On;
    // Off needs every value to be absent. With three entries, one matching and two missing, the
    // state is SetDifferently; so is one where a value exists but differs from the wanted one.
    if (matched == 0 && std::all_of(current.begin(), current.end(), is_missing))
        return TweakState::Off;
    return TweakState::SetDifferently;
}

// One backed-up entry is enough; the others need not be present.
bool tweak_in_backup(const BackupMap& backup, std::span<const PolicyEntry> entries) {
    return std::any_of(entries.begin(), entries.end(), [&](const PolicyEntry& entry) {
        return backup.contains(backup_key(entry));
    });
}

// Splits at every bar, keeping empty parts, so "x|HKLM|Path|Name" becomes "path|name". A value
// name that itself contains a bar gives five parts and is dropped, as is a second part other than
// exactly "HKLM".
std::optional<std::string> sibling_key_filter(std::string_view member_name) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t bar = member_name.find('|', start);
        // When no bar is left, npos as the length takes the rest of the name.
        parts.push_back(
            member_name.substr(start, bar == std::string_view::npos ? bar : bar - start));
        if (bar == std::string_view::npos) break;
        start = bar + 1;
    }
    if (parts.size() != 4 || parts[1] != "HKLM") return std::nullopt;
    std::string key;
    key.append(parts[2]).append("|").append(parts[3]);
    return unicode_lower(key);
}

std::optional<std::string> find_chrome() {
    // The order decides: the first folder that holds the executable wins, and the per-user
    // location is tried last.
    for (const char* variable : {"ProgramFiles", "ProgramFiles(x86)", "LOCALAPPDATA"}) {
        const std::optional<std::string> folder = platform::env_var(variable);
        if (!folder) continue;
        std::string candidate =
            join_all(*folder, {"Google", "Chrome", "Application", "chrome.exe"});
        if (platform::path_exists(candidate)) return candidate;
    }
    return std::nullopt;
}

void rescan(App& app) {
    // Filled in catalogue order, so the state at an index belongs to the tweak at that index. The
    // list in `app` is replaced only once all states have been read.
    std::vector<TweakState> states;
    states.reserve(app.catalogue.size());
    for (const Tweak& tweak : app.catalogue)
        states.push_back(tweak_state(app.registry(), tweak.entries));
    app.tweak_states = std::move(states);
    app.adblock_installed = adblock_in_profiles();
    app.sibling_keys = read_sibling_keys();
}

}  // namespace tirzel
