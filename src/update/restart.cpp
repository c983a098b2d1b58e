// The restart after an installed update and the start-up removal of the replaced executable.
#include "update/restart.h"

#include <cstdlib>

#include "platform/app_info.h"
#include "platform/platform.h"

namespace tirzel {
namespace {

// Fills every empty member with the platform's function.
ExeOps with_platform_defaults(ExeOps ops) {
    if (!ops.exe_path) ops.exe_path = platform::current_exe_path;
    if (!ops.start_process) ops.start_process = platform::start_process;
    if (!ops.exit_process) ops.exit_process = [](int code) { platform::exit_process(code); };
    if (!ops.path_exists) ops.path_exists = platform::path_exists;
    if (!ops.delete_file) ops.delete_file = platform::delete_file;
    if (!ops.sleep_ms) ops.sleep_ms = platform::sleep_ms;
    return ops;
}

}  // namespace

std::string neighbour_path(std::string_view exe, std::string_view suffix) {
    const std::size_t separator = exe.find_last_of("\\/");
    const std::size_t name_start = separator == std::string_view::npos ? 0 : separator + 1;
    const std::size_t dot = exe.rfind('.');
    const bool has_extension = dot != std::string_view::npos && dot > name_start;
    std::string path(has_extension ? exe.substr(0, dot) : exe);
    path += '.';
    path += suffix;
    return path;
}

void restart_after_update(const ExeOps& given) {
    const ExeOps ops = with_platform_defaults(given);
    const Result<std::string> exe = ops.exe_path();
    if (exe.ok()) {
        // A failed start changes nothing: the update is in place and the next start uses it.
        (void)ops.start_process(exe.value, {std::string(AFTER_UPDATE_ARG)});
    }
    ops.exit_process(0);
}

void restart_after_update() {
    restart_after_update(ExeOps{});
    std::abort();  // exit_process does not return
}

void remove_old_exe(const ExeOps& given) {
    const ExeOps ops = with_platform_defaults(given);
    const Result<std::string> exe = ops.exe_path();
    if (!exe.ok()) return;
    const std::string old_file = old_exe_path(exe.value);
    for (int attempt = 0; attempt < OLD_EXE_ATTEMPTS; ++attempt) {
        if (!ops.path_exists(old_file)) return;
        if (ops.delete_file(old_file).ok()) return;
        ops.sleep_ms(OLD_EXE_PAUSE_MS);
    }
}

void remove_old_exe() { remove_old_exe(ExeOps{}); }

}  // namespace tirzel
