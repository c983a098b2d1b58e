// The POSIX build's stand-in for HKEY_LOCAL_MACHINE: one JSON file per machine, beside the
// development build's ProgramData folder.
#include "reg/registry_file.h"
#include "shell/tirzel_app.h"

namespace tirzel {

std::unique_ptr<reg::RegistryApi> open_machine_registry() {
    return reg::open_file_registry("/var/tmp/tirzel-dev/registry-hklm.json");
}

}  // namespace tirzel
