// A process has ended once its handle is signalled, or once it is no longer there to open.
#include <windows.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "support/process_end.h"

namespace tirzel::test {

unsigned long current_process_id() { return GetCurrentProcessId(); }

bool process_ended_by(unsigned long pid, std::chrono::steady_clock::time_point deadline) {
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (process == nullptr) {
        const DWORD error = GetLastError();
        if (error == ERROR_INVALID_PARAMETER) return true;  // no such process any more
        throw std::runtime_error("cannot wait for process " + std::to_string(pid) + ": error " + std::to_string(error));
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    const DWORD wait = static_cast<DWORD>(std::max<long long>(0, left.count()));
    const bool ended = WaitForSingleObject(process, wait) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
}

}  // namespace tirzel::test
