// HKEY_LOCAL_MACHINE itself, through the 64-bit registry view.
#include "reg/registry_win32.h"
#include "shell/tirzel_app.h"

namespace tirzel {

std::unique_ptr<reg::RegistryApi> open_machine_registry() { return std::make_unique<reg::Win32Registry>(); }

}  // namespace tirzel
