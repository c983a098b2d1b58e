// The program's own executable: its "new.exe" and "old.exe" neighbours, the restart after an
// update and the removal of the replaced file at start-up.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace tirzel {

// `exe` with the extension of its file name (after the last dot, unless that dot starts the
// name) replaced by `suffix`; a name without one gets "." and `suffix` appended.
std::string neighbour_path(std::string_view exe, std::string_view suffix);
inline std::string new_exe_path(std::string_view exe) { return neighbour_path(exe, "new.exe"); }
inline std::string old_exe_path(std::string_view exe) { return neighbour_path(exe, "old.exe"); }

inline constexpr int OLD_EXE_ATTEMPTS = 20;
inline constexpr int OLD_EXE_PAUSE_MS = 250;

// The operating system as the restart and the clean-up use it; empty members mean the
// platform's own function. Tests replace them.
struct ExeOps {
    std::function<Result<std::string>()> exe_path;
    std::function<Status(const std::string&, const std::vector<std::string>&)> start_process;
    std::function<void(int)> exit_process;
    std::function<bool(const std::string&)> path_exists;
    std::function<Status(const std::string&)> delete_file;
    std::function<void(int)> sleep_ms;
};

// Starts the executable again with "--after-update" as its only argument and ends this process
// with code 0, whether or not the start (or finding the path) worked.
[[noreturn]] void restart_after_update();
// The same over `ops`; returns only if ops.exit_process does.
void restart_after_update(const ExeOps& ops);

// Deletes the "old.exe" neighbour: at most 20 attempts 250 ms apart, ending as soon as it is
// gone; never reports anything.
void remove_old_exe();
void remove_old_exe(const ExeOps& ops);

}  // namespace tirzel
