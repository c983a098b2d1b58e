// The Win32 window's view of the displays: which monitor the window is on and how often that
// monitor refreshes. The program asks the system; a test of the window may answer instead.
#pragma once

#include <windows.h>

#include <functional>
#include <string_view>

#include "platform/result.h"
#include "shell/window.h"

namespace tirzel {

struct DisplayQuery {
    std::function<HMONITOR(HWND)> monitor_of;
    std::function<float(HMONITOR)> refresh_seconds;  // 0 when the system does not say
};

// MonitorFromWindow, and the monitor's current display mode.
const DisplayQuery& system_displays();

// run_window, with the displays as `displays` answers.
Result<WindowStats> run_window(std::string_view app_name, const WindowOptions& options,
                               const AppCreator& create_app, const DisplayQuery& displays);

}  // namespace tirzel
