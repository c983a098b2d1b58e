// A process has ended once it is gone from /proc, or is a zombie that only its reaper still has
// to collect.
#include <unistd.h>

#include <string>
#include <thread>

#include "support/process_end.h"
#include "support/test_env.h"

namespace tirzel::test {
namespace {

bool has_ended(unsigned long pid) {
    const std::optional<std::string> stat = try_read_text("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) return true;
    // "pid (comm) state ...": the command may hold spaces and parentheses.
    const std::size_t close = stat->rfind(')');
    return close != std::string::npos && close + 2 < stat->size() && (*stat)[close + 2] == 'Z';
}

}  // namespace

unsigned long current_process_id() { return static_cast<unsigned long>(getpid()); }

bool process_ended_by(unsigned long pid, std::chrono::steady_clock::time_point deadline) {
    while (!has_ended(pid)) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace tirzel::test
