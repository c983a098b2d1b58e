// The program's name, version and the fixed names it is known by. Header-only, at the bottom
// layer, so that every module can use it. The version is the build's TIRZEL_VERSION, taken from
// project(VERSION) in CMakeLists.txt: a release bump changes the title, the user agent and the
// version block together.
#pragma once

#include <string_view>

#ifndef TIRZEL_VERSION
#error "TIRZEL_VERSION comes from the build (project VERSION)"
#endif

namespace tirzel {

inline constexpr std::string_view APP_VERSION = TIRZEL_VERSION;
inline constexpr std::string_view APP_NAME = "Tirzel";
inline constexpr std::string_view WINDOW_TITLE = "Tirzel v" TIRZEL_VERSION;
inline constexpr std::string_view SINGLE_INSTANCE_MUTEX = "Local\\TirzelSingleInstance";
inline constexpr std::string_view AFTER_UPDATE_ARG = "--after-update";

}  // namespace tirzel
