// The compiled-in catalogue of the 32 tweaks, in display order.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <variant>

namespace tirzel {

enum class TweakGroup : std::uint8_t { Privacy = 0, Speed = 1, WhileGaming = 2, LessClutter = 3 };

inline constexpr TweakGroup all_groups[] = {TweakGroup::Privacy, TweakGroup::Speed,
                                            TweakGroup::WhileGaming, TweakGroup::LessClutter};
std::string_view group_heading(TweakGroup group);

// A 32-bit number (written as REG_DWORD) or a text (written as REG_SZ).
struct WantedDword {
    std::uint32_t value;
};
struct WantedStr {
    std::string_view text;
};
using WantedValue = std::variant<WantedDword, WantedStr>;

struct PolicyEntry {
    std::string_view path;  // relative to HKEY_LOCAL_MACHINE, backslash-separated
    std::string_view name;
    WantedValue wanted;
};

struct Tweak {
    std::optional<std::string_view> warning;
    std::string_view id;
    std::string_view title;
    std::string_view description;
    std::span<const PolicyEntry> entries;
    TweakGroup group;
    bool recommended;
};

inline constexpr std::string_view POLICY_KEY = "SOFTWARE\\Policies\\Google\\Chrome";
inline constexpr std::string_view PERF_OPTIONS_KEY =
    "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options\\chrome.exe"
    "\\PerfOptions";
inline constexpr std::string_view ADBLOCK_EXTENSION_ID = "ddkjiahejlhfcafbddmgiahcphecmpfh";
inline constexpr std::string_view EXTENSION_KEY =
    "SOFTWARE\\WOW6432Node\\Google\\Chrome\\Extensions\\ddkjiahejlhfcafbddmgiahcphecmpfh";
extern const std::string_view WEB_STORE_UPDATE_URL;

// The keys that switching may leave empty, each before its parent; removed when empty after a
// switch-off and after "Undo all".
inline constexpr std::string_view PERF_OPTIONS_PARENT_KEY =
    PERF_OPTIONS_KEY.substr(0, PERF_OPTIONS_KEY.rfind('\\'));
inline constexpr std::string_view REMOVABLE_KEYS[] = {EXTENSION_KEY, POLICY_KEY, PERF_OPTIONS_KEY,
                                                      PERF_OPTIONS_PARENT_KEY};


// All 32 rows; a row's index addresses it everywhere (tweak_states, switch_tweak).
std::span<const Tweak> catalogue();
inline constexpr std::size_t CATALOGUE_SIZE = 32;

}  // namespace tirzel
