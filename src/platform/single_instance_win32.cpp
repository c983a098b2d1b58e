// The single-instance seam on Windows: a named mutex in the session's namespace, and the
// first instance's window found by its title.
#include <windows.h>

#include "platform/single_instance.h"
#include "platform/wide_win32.h"

namespace tirzel::platform {
namespace {

class Win32InstanceApi final : public InstanceApi {
public:
    void set_dpi_awareness() override { SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2); }

    MutexAttempt create_mutex(std::string_view name) override {
        const HANDLE mutex = CreateMutexW(nullptr, FALSE, to_wide(name).c_str());
        const DWORD error = GetLastError();  // at once, before anything can overwrite it
        if (mutex == nullptr) return {0, MutexOutcome::failed};
        const MutexOutcome outcome = error == ERROR_ALREADY_EXISTS ? MutexOutcome::already_exists : MutexOutcome::created;
        return {reinterpret_cast<std::intptr_t>(mutex), outcome};
    }

    // The handle's owner is the start-up logic, which keeps one for the life of the process;
    // so this seam hands out raw handles rather than owners.
    void close(std::intptr_t handle) override { CloseHandle(reinterpret_cast<HANDLE>(handle)); }

    void sleep(int milliseconds) override { Sleep(static_cast<DWORD>(milliseconds)); }

    void raise_window(std::string_view title) override {
        const HWND window = FindWindowW(nullptr, to_wide(title).c_str());
        if (window == nullptr) return;
        ShowWindow(window, SW_RESTORE);
        SetForegroundWindow(window);
    }
};

}  // namespace

std::unique_ptr<InstanceApi> make_system_instance_api() { return std::make_unique<Win32InstanceApi>(); }

}  // namespace tirzel::platform
