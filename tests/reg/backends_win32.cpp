// The real registry (Wine's under the cross build) joins the emulation in the seam's table.
#include "reg/backends.h"
#include "reg/registry_win32.h"

namespace tirzel::test {

std::vector<Backend> platform_backends() {
    return {{"win32", [] { return std::make_unique<reg::Win32Registry>(); }}};
}

}  // namespace tirzel::test
