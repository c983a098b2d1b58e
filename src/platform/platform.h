// The operating system as the rest of the program sees it: environment, paths, files,
// processes and time. One implementation per platform (platform_win32.cpp, platform_posix.cpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace tirzel::platform {

// Environment variables as Unicode text; a variable that is not valid Unicode counts as unset.
std::optional<std::string> env_var(std::string_view name);
// For tests and the shell: set or (with nullopt) remove a variable of this process.
void set_env_var(std::string_view name, const std::optional<std::string>& value);

// Joins as a path component: one separator between the parts unless `base` already ends in
// "\" or "/". Windows puts a backslash, the POSIX build a "/". An empty base gives `part`.
std::string join_path(std::string_view base, std::string_view part);

// "C:\ProgramData" on Windows; on the POSIX build a per-machine folder of the development build.
std::string program_data_fallback();

// "{message} (os error {code})": the system's message, trailing white space removed.
std::string os_error_text(int code);

// Metadata can be read, following links.
bool path_exists(const std::string& path);
// Creates a folder with its missing parents; an existing folder counts as success.
Status create_dirs(const std::string& path);
// Entry names of a folder, "." and ".." excepted, in the system's order; failure text when it
// cannot be listed. POSIX names are the file system's bytes, so they can be joined back.
Result<std::vector<std::string>> list_dir(const std::string& path);
Result<std::string> read_file(const std::string& path);
// Creates or truncates, writes everything in one operation.
Status write_file(const std::string& path, std::string_view bytes);
// Writes to a temporary file beside `path`, flushes it to disk, then renames it over `path`,
// so a crash leaves either the old or the new content.
Status write_file_atomic(const std::string& path, std::string_view bytes);
// MoveFileExW with MOVEFILE_REPLACE_EXISTING on Windows, rename(2) elsewhere.
Status rename_replace(const std::string& from, const std::string& to);
Status delete_file(const std::string& path);

// The running executable's absolute path (GetModuleFileNameW, /proc/self/exe).
Result<std::string> current_exe_path();
// The process's arguments, the program path first; arguments that are not valid Unicode
// are replaced lossily (they can never equal a switch we look for).
std::vector<std::string> command_line_args();
// Starts a process without waiting for it; handles are closed at once (on POSIX the child
// is reaped when it ends). Each argument reaches the child unchanged.
Status start_process(const std::string& program, const std::vector<std::string>& args);
[[noreturn]] void exit_process(int code);

void sleep_ms(int milliseconds);

// Unix time in whole seconds from the wall clock (GetSystemTimePreciseAsFileTime); 0 before 1970.
std::uint64_t unix_time_seconds();

}  // namespace tirzel::platform
