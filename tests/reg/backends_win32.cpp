// The real registry (Wine's under the cross build) joins the emulation in the seam's table.
#include <windows.h>

#include "reg/backends.h"
#include "reg/registry_win32.h"

namespace tirzel::test {
namespace {

// A named mutex of the logon session: test processes that change the same values take turns.
std::shared_ptr<void> hold_machine_registry() {
    const HANDLE mutex = CreateMutexW(nullptr, FALSE, L"Local\\TirzelTestsMachineRegistry");
    if (mutex == nullptr) return nullptr;
    WaitForSingleObject(mutex, INFINITE);  // an abandoned one is ours as well
    return std::shared_ptr<void>(mutex, [](void* held) {
        ReleaseMutex(held);
        CloseHandle(held);
    });
}

}  // namespace

std::vector<Backend> platform_backends() {
    return {{"win32", [] { return std::make_unique<reg::Win32Registry>(); }, hold_machine_registry}};
}

}  // namespace tirzel::test
