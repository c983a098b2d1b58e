// The program's name, version and the fixed names it is known by. Header-only, so that every
// module (the updater included) can use it without linking the engine.
#pragma once

#include <string_view>

namespace tirzel {

inline constexpr std::string_view APP_VERSION = "0.2.0";
inline constexpr std::string_view APP_NAME = "Tirzel";
inline constexpr std::string_view WINDOW_TITLE = "Tirzel v0.2.0";
inline constexpr std::string_view SINGLE_INSTANCE_MUTEX = "Local\\TirzelSingleInstance";
inline constexpr std::string_view AFTER_UPDATE_ARG = "--after-update";

}  // namespace tirzel
