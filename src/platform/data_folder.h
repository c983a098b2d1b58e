// The program's data folder is for administrators only. It is made so, and looked at before each
// use without following a link, so that nothing is read from or written through a folder that
// someone else controls. One implementation per platform (data_folder_win32.cpp, _posix.cpp).
#pragma once

#include <cstdint>
#include <string>

#include "platform/result.h"

namespace tirzel::platform {

// What lies at the folder's path, seen without following a link. Trusted owners are
// Administrators and SYSTEM on Windows; root and the program's own user on POSIX.
struct FolderFacts {
    bool exists = false;
    bool is_link = false;  // a reparse point (junction, symbolic link) or a symbolic link
    bool is_folder = false;
    bool owner_trusted = false;
    bool admin_only = false;  // only trusted accounts get in, and nothing is inherited from above
};

enum class FolderAction {
    use,
    create,      // made for administrators only
    fix_rights,  // given administrators-only rights; what others put inside is moved aside
    move_aside,  // renamed "{path}.untrusted-{unix seconds}", kept and never read, made anew
    refuse,      // an administrator's file stands in the way: nothing is read or written there
};

FolderAction decide_folder_action(const FolderFacts& facts);

// An entry found inside a folder whose rights let others in.
struct EntryFacts {
    bool is_link = false;
    bool owner_trusted = false;
    bool others_can_change = false;
    bool has_other_names = false;  // a file with hard links elsewhere
};

// Whether the entry may stay under its name; otherwise it is moved aside.
bool entry_can_stay(const EntryFacts& facts);

// "{path}.untrusted-{seconds}", then "-1", "-2", ... for the `attempt`-th name tried.
std::string aside_name(const std::string& path, std::uint64_t seconds, int attempt);

// Makes the folder at `path` safe to use: creates it for administrators only (missing parents
// with ordinary rights), or puts it right as decided above. Success means the folder there
// may be read and written. Otherwise the operating system's failure text: its files then count
// as absent and every write fails with this text.
Status prepare_data_folder(const std::string& path);

}  // namespace tirzel::platform
