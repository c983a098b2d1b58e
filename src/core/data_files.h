// The data folder and its three JSON files: "backup.json", "first_scan.json", "settings.json".
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "platform/result.h"
#include "reg/reg_value.h"

namespace tirzel {

// Backup key "{path}|{name}" -> the value before Tirzel first set it; ordered bytewise.
using BackupMap = std::map<std::string, RegValue>;

struct FirstScan {
    bool done = false;
    std::vector<std::string> on_before;  // tweak ids, catalogue order
};

struct Settings {
    bool auto_update = true;
};

// "{ProgramData}\Tirzel", made ready on every call: created (with parents) for administrators
// only, or put right when it is a link, a stranger's or open to others. Failure: the folder
// could not be made safe; its files then count as absent and writes fail with this text.
Result<std::string> data_dir();

// Exact written forms: two-space pretty print, minimal escaping, no final line break.
std::string serialize_backup(const BackupMap& backup);
std::string serialize_first_scan(const FirstScan& first_scan);
std::string serialize_settings(const Settings& settings);

// Strict readers; nullopt when the text is not a valid file of that kind.
std::optional<BackupMap> parse_backup(std::string_view text);
std::optional<FirstScan> parse_first_scan(std::string_view text);
std::optional<Settings> parse_settings(std::string_view text);

// Writes "backup.json" atomically. An existing file that does not read as a backup, or any
// existing file when `keep_existing_file` is set, is first moved aside (kept, never
// overwritten). Failure: "could not save the backup: {}".
Status save_backup(const BackupMap& backup, bool keep_existing_file = false);

// The records of "backup.json". Only a missing file is an empty backup, and a file is missing
// only in a usable data folder, in none yet, or in place of a stranger's that was set aside. A
// file that is there but cannot be read (another program may hold it open without sharing), or
// a data folder that is there but cannot be used, is tried again, up to BACKUP_READ_TRIES
// reads BACKUP_READ_PAUSE_MS apart, and then gives `read_error`, the failure text: its records
// are unknown, so nothing may be switched or saved over it.
// `unparsable` tells that the file read but not as a backup, so that the first save keeps it
// even if it parses by then.
struct LoadedBackup {
    BackupMap records;
    bool unparsable = false;
    std::optional<std::string> read_error;
};
inline constexpr int BACKUP_READ_TRIES = 5;
inline constexpr int BACKUP_READ_PAUSE_MS = 100;
// `sleep_ms` makes the pauses between reads.
LoadedBackup read_backup_file(const std::function<void(int)>& sleep_ms = platform::sleep_ms);
BackupMap load_backup();
std::optional<FirstScan> load_first_scan();    // nullopt when absent or unreadable
void save_first_scan(const FirstScan& first_scan);  // failure ignored
Settings load_settings();                      // auto_update true when absent or unreadable
void save_settings(const Settings& settings);  // failure ignored

}  // namespace tirzel
