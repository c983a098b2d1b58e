// KillableProcess over posix_spawn, SIGKILL and waitpid.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

#include "fault_process.h"

extern char** environ;

namespace tirzel::test {

KillableProcess::KillableProcess(const std::string& program, const std::vector<std::string>& args) {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) == 0) id_ = pid;
}

KillableProcess::~KillableProcess() { kill(); }

bool KillableProcess::kill() {
    if (id_ == 0) return false;
    const pid_t pid = static_cast<pid_t>(id_);
    id_ = 0;
    int status = 0;
    const bool was_running = waitpid(pid, &status, WNOHANG) == 0;
    if (!was_running) return false;
    ::kill(pid, SIGKILL);
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return true;
}

// A child built with AddressSanitizer takes ten times as long to start and save (75 ms a round,
// 7.5 ms without): at 300 rounds the test took up to 281 s of ctest's 300 beside 23 other tests
// on 8 cores.
#if defined(__SANITIZE_ADDRESS__)
int kill_rounds() { return 60; }
#else
int kill_rounds() { return 300; }
#endif

}  // namespace tirzel::test
