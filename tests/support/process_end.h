// Children that tests start write "pid=N" as their last line, so that a test can wait for the
// child to end before it ends itself.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tirzel::test {

// "pid=" and this process's id: the line a child writes last.
std::string pid_line();

// The lines a child wrote to `file`, without the last, "pid=N", once process N has ended. Waits
// at most `timeout` for both; nullopt when nothing was written by then, throws when the pid line
// is missing or N still runs then.
std::optional<std::vector<std::string>> lines_once_writer_ended(const std::filesystem::path& file,
                                                                std::chrono::milliseconds timeout);

// Whether process `pid` has ended by `deadline`, waiting for it until then (per platform).
bool process_ended_by(unsigned long pid, std::chrono::steady_clock::time_point deadline);
unsigned long current_process_id();

}  // namespace tirzel::test
