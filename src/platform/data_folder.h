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

// Whether the folder may be used now. A failure is the operating system's text, and
// `nothing_there` tells whether any folder of ours can be at the path: when none existed and
// none could be made, or a stranger's was set aside and none made in its place, its files are
// absent; otherwise they are unknown, since the folder that holds them could not be used.
struct [[nodiscard]] FolderReadiness {
    std::string error;  // empty: ready
    bool nothing_there = false;
    bool ok() const { return error.empty(); }
};

// Makes the folder at `path` safe to use: creates it for administrators only (missing parents
// with ordinary rights), or puts it right as decided above. A folder of a trusted owner is
// never moved: when its rights cannot be put right it is not used this time, and the next call
// tries again. Every write into a folder that is not ready fails with its failure text.
FolderReadiness prepare_data_folder(const std::string& path);

}  // namespace tirzel::platform
