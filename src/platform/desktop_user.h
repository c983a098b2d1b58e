// Starting a program as the signed-in user of the desktop rather than as this process, which
// runs elevated on Windows. One implementation per platform (desktop_user_win32.cpp,
// desktop_user_posix.cpp).
#pragma once

#include <string>
#include <vector>

#include "platform/result.h"

namespace tirzel::platform {

// Starts `program` with `args` without waiting for it, with the rights of the desktop session
// (on Windows the desktop shell starts it, so it gets the shell's token and environment).
// When that is not possible, nothing is started and the failure is returned: the program is
// never started with this process's own rights instead. The POSIX build knows no elevation
// and starts it as start_process does.
Status start_process_as_desktop_user(const std::string& program, const std::vector<std::string>& args);

}  // namespace tirzel::platform
