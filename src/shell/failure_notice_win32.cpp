// Start failures on Windows: the line on standard error, and a message box when there is no
// console, because a GUI-subsystem program's standard error is usually not attached anywhere.
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/app_info.h"
#include "platform/utf16.h"
#include "shell/failure_notice.h"

namespace tirzel {
namespace {

std::wstring wide(std::string_view text) {
    const std::u16string units = utf8_to_utf16(text);
    return std::wstring(units.begin(), units.end());
}

}  // namespace

void report_start_failure(std::string_view line) {
    std::fprintf(stderr, "%.*s\n", int(line.size()), line.data());
    std::fflush(stderr);  // a parent reading the pipe gets the line while the box waits
    if (GetConsoleWindow() != nullptr) return;
    MessageBoxW(nullptr, wide(line).c_str(), wide(APP_NAME).c_str(), MB_OK | MB_ICONERROR);
}

}  // namespace tirzel
