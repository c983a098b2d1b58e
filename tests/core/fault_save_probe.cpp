// Helper of the crash test: saves "backup.json" in the data folder for ever, alternating
// between the old and the new backup, until it is killed. After its first save it creates
// the file named by its argument, so the test knows it is under way.
#include <cstdio>
#include <string>
#include <vector>

#include "core/data_files.h"
#include "fault_backups.h"
#include "platform/platform.h"

int main() {
    using namespace tirzel;
    const std::vector<std::string> args = platform::command_line_args();
    if (args.size() != 2) {
        std::fputs("usage: fault_save_probe <ready-file>\n", stderr);
        return 2;
    }
    const BackupMap backups[] = {test::probe_backup(false), test::probe_backup(true)};
    for (unsigned long round = 1;; ++round) {
        if (const Status saved = save_backup(backups[round % 2]); !saved.ok()) {
            std::fprintf(stderr, "%s\n", saved.error.c_str());
            return 1;
        }
        if (round == 1 && !platform::write_file(args[1], "").ok()) return 1;
    }
}
