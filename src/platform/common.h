// Helpers of the platform layer that need no operating system: both platform files use them,
// and the tests check them on both builds.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace tirzel::platform {

// join_path with a given separator: one `separator` between the parts unless `base` already
// ends in "\" or "/"; an empty base gives `part`.
std::string join_path_with(std::string_view base, std::string_view part, char separator);

// The folder that holds `path`, any of `separators` dividing it, separators at its end ignored;
// "" when there is none above it: the parent to create first.
std::string parent_folder_with(std::string_view path, std::string_view separators);

// "{message} (os error {code})", white space at the end of the message removed.
std::string format_os_error(std::string_view message, int code);

// One argument quoted so that CommandLineToArgvW (and the MSVC runtime) read it back
// unchanged: quotes only when needed, backslashes doubled only before a quote.
std::string quote_windows_arg(std::string_view arg);

// True when one argument, the program path included, equals `name` exactly (whole argument,
// exact case).
bool has_switch(std::span<const std::string> args, std::string_view name);

}  // namespace tirzel::platform
