// KillableProcess over CreateProcessW, TerminateProcess and WaitForSingleObject.
#include <windows.h>

#include "fault_process.h"
#include "platform/common.h"
#include "platform/handles_win32.h"
#include "platform/wide_win32.h"

namespace tirzel::test {

KillableProcess::KillableProcess(const std::string& program, const std::vector<std::string>& args) {
    std::string command_line = platform::quote_windows_arg(program);
    for (const std::string& arg : args) command_line += " " + platform::quote_windows_arg(arg);
    // CreateProcessW may write into the command line it is given, so this has to be a buffer of
    // its own that can be changed.
    std::wstring wide_command_line = platform::to_wide(command_line);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    const std::wstring wide_program = platform::to_wide(program);
    // On failure `id_` stays 0, so started() returns false and kill() does nothing.
    if (!CreateProcessW(wide_program.c_str(), wide_command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &info)) {
        return;
    }
    // The thread handle is closed on leaving the constructor; the process handle stays open in
    // `id_` until kill() takes it over.
    const platform::UniqueHandle thread(info.hThread);
    id_ = reinterpret_cast<std::intptr_t>(info.hProcess);
}

KillableProcess::~KillableProcess() { kill(); }

bool KillableProcess::kill() {
    if (id_ == 0) return false;
    const platform::UniqueHandle process(reinterpret_cast<HANDLE>(id_));
    id_ = 0;
    // A wait of zero only asks: WAIT_TIMEOUT means the process has not ended.
    const bool was_running = WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT;
    if (was_running) TerminateProcess(process.get(), 1);
    // TerminateProcess returns before the process is gone, so this wait is what makes the promise
    // in the header true.
    WaitForSingleObject(process.get(), INFINITE);
    return was_running;
}

int kill_rounds() { return 60; }

}  // namespace tirzel::test
