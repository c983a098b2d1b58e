// Helpers of the platform layer that need no operating system.
#include "platform/common.h"

#include <algorithm>

namespace tirzel::platform {

std::string join_path_with(std::string_view base, std::string_view part, char separator) {
    std::string joined(base);
    if (!joined.empty() && joined.back() != '\\' && joined.back() != '/') joined += separator;
    joined += part;
    return joined;
}

std::string parent_folder_with(std::string_view path, std::string_view separators) {
    while (path.size() > 1 && separators.find(path.back()) != std::string_view::npos) path.remove_suffix(1);
    const std::size_t separator = path.find_last_of(separators);
    if (separator == std::string_view::npos || separator == 0) return {};
    return std::string(path.substr(0, separator));
}

std::string format_os_error(std::string_view message, int code) {
    const std::size_t end = message.find_last_not_of(" \t\r\n\v\f");
    message = end == std::string_view::npos ? std::string_view{} : message.substr(0, end + 1);
    // A code the system has no text for still gets a sentence, never a bare suffix.
    const std::string_view text = message.empty() ? std::string_view{"Unknown error"} : message;
    return std::string(text) + " (os error " + std::to_string(code) + ")";
}

std::string quote_windows_arg(std::string_view arg) {
    if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string_view::npos) return std::string(arg);

    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (const char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes count as escapes only before a quote: there they are doubled, and the
        // quote itself gets one more.
        if (c == '"') backslashes = backslashes * 2 + 1;
        quoted.append(backslashes, '\\');
        quoted += c;
        backslashes = 0;
    }
    // Before the closing quote, trailing backslashes are doubled so that it stays a quote.
    quoted.append(backslashes * 2, '\\');
    quoted += '"';
    return quoted;
}

bool has_switch(std::span<const std::string> args, std::string_view name) {
    return std::any_of(args.begin(), args.end(), [name](const std::string& arg) { return arg == name; });
}

}  // namespace tirzel::platform
