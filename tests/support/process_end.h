// Children that tests start write "pid=N" as their last line, so that a test can wait for the
// child to end before it ends itself.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace tirzel::test {

// "pid=" and this process's id: the line a child writes last.
std::string pid_line();

// The lines of `text` without the last, "pid=N", once process N has ended. Waits for that at
// most until `deadline`; throws when the line is missing or N still runs then.
std::vector<std::string> lines_once_writer_ended(const std::string& text,
                                                 std::chrono::steady_clock::time_point deadline);

// Whether process `pid` has ended by `deadline`, waiting for it until then (per platform).
bool process_ended_by(unsigned long pid, std::chrono::steady_clock::time_point deadline);
unsigned long current_process_id();

}  // namespace tirzel::test
