// Telling the user that the program could not start, one implementation per platform
// (failure_notice_win32.cpp, failure_notice_posix.cpp).
#pragma once

#include <string_view>

namespace tirzel {

// Writes `line` and a line break to standard error. On Windows, when the process has no
// console, also shows `line` in an error box titled with the program's name and returns once
// the user has closed it.
void report_start_failure(std::string_view line);

}  // namespace tirzel
