// Detached threads on Windows: CreateThread, and the handle closed at once.
#include <windows.h>

#include "platform/handles_win32.h"
#include "platform/platform.h"
#include "shell/detached_thread.h"

namespace tirzel {
namespace {

DWORD WINAPI run_body(void* body) {
    reinterpret_cast<void (*)()>(body)();
    return 0;
}

}  // namespace

Status start_detached_thread(void (*body)()) {
    const platform::UniqueHandle thread(
        CreateThread(nullptr, 0, &run_body, reinterpret_cast<void*>(body), 0, nullptr));
    if (!thread) return Failure{platform::os_error_text(int(GetLastError()))};
    return {};
}

}  // namespace tirzel
