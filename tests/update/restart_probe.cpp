// Helper of the restart test. "restart": restarts itself through restart_after_update.
// Anything else: writes its arguments, one a line, and last its process id to the file named
// by TIRZEL_PROBE_OUT.
#include <string>

#include "platform/platform.h"
#include "support/process_end.h"
#include "update/restart.h"

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "restart") tirzel::restart_after_update();
    const std::optional<std::string> out = tirzel::platform::env_var("TIRZEL_PROBE_OUT");
    if (!out) return 2;
    std::string lines;
    for (int i = 1; i < argc; ++i) lines += std::string(argv[i]) + "\n";
    lines += tirzel::test::pid_line() + "\n";
    return tirzel::platform::write_file_atomic(*out, lines).ok() ? 0 : 3;
}
