// Start failures on Windows: the line on standard error, and a message box when there is no
// console, because a GUI-subsystem program's standard error is usually not attached anywhere.
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/app_info.h"
#include "platform/wide_win32.h"
#include "shell/failure_notice.h"

namespace tirzel {

void report_start_failure(std::string_view line) {
    std::fprintf(stderr, "%.*s\n", int(line.size()), line.data());
    std::fflush(stderr);  // a parent reading the pipe gets the line while the box waits
    if (GetConsoleWindow() != nullptr) return;
    MessageBoxW(nullptr, platform::to_wide(line).c_str(), platform::to_wide(APP_NAME).c_str(),
                MB_OK | MB_ICONERROR);
}

}  // namespace tirzel
