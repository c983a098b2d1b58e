// A child process a test can kill at a moment of its choosing: SIGKILL on POSIX,
// TerminateProcess on Windows, so the child gets no chance to finish what it was doing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tirzel::test {

class KillableProcess {
public:
    // Starts `program` with `args`; started() tells whether that worked.
    KillableProcess(const std::string& program, const std::vector<std::string>& args);
    ~KillableProcess();  // kills the child if it still runs
    KillableProcess(const KillableProcess&) = delete;
    KillableProcess& operator=(const KillableProcess&) = delete;

    bool started() const { return id_ != 0; }
    // Ends the child at once and waits until it is gone. True if it was still running.
    bool kill();

private:
    std::intptr_t id_ = 0;  // pid, or the process HANDLE
};

// How many times the crash test kills its child: fewer where a child takes far longer to start
// (a Wine process, a process built with AddressSanitizer).
int kill_rounds();

}  // namespace tirzel::test
