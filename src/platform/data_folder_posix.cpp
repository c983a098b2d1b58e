// The data folder on POSIX, the analogue of the Windows rules: a symbolic link or a folder of
// another user is moved aside, a folder that group or others may enter gets mode 0700, and
// the folder is made with mode 0700.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/common.h"
#include "platform/data_folder.h"
#include "platform/file_faults.h"
#include "platform/platform.h"

namespace tirzel::platform {
namespace {

Failure error_of(int code) { return Failure{os_error_text(code)}; }

bool is_trusted_owner(uid_t uid) { return uid == 0 || uid == geteuid(); }

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

// Closes a file descriptor on every path out.
struct ScopedFd {
    int fd;
    explicit ScopedFd(int value) : fd(value) {}
    ScopedFd(const ScopedFd&) = delete;
    ScopedFd& operator=(const ScopedFd&) = delete;
    ~ScopedFd() {
        if (fd >= 0) close(fd);
    }
};

Result<FolderFacts> look_at(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) {
        // ENOTDIR: a file stands where a parent folder belongs, so nothing can be at the path.
        if (errno == ENOENT || errno == ENOTDIR) return FolderFacts{};
        return error_of(errno);
    }
    FolderFacts facts;
    facts.exists = true;
    facts.is_link = S_ISLNK(st.st_mode);
    facts.is_folder = S_ISDIR(st.st_mode);
    facts.owner_trusted = is_trusted_owner(st.st_uid);
    facts.admin_only = (st.st_mode & 077) == 0;
    return facts;
}

// Renames `name` inside `dir_fd` (AT_FDCWD for a full path) to its first free aside name; a
// link is renamed itself, never what it points to.
Status move_aside(int dir_fd, const std::string& name) {
    if (const int code = take_file_fault(FileStep::rename); code != 0) return error_of(code);
    const std::uint64_t now = unix_time_seconds();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string aside = aside_name(name, now, attempt);
        struct stat st {};
        if (fstatat(dir_fd, aside.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) continue;
        if (renameat(dir_fd, name.c_str(), dir_fd, aside.c_str()) != 0) return error_of(errno);
        return {};
    }
    return error_of(EEXIST);
}

// Moves aside every entry that someone else could have put there or could still change.
Status clear_foreign_entries(int folder_fd) {
    const int listing_fd = fcntl(folder_fd, F_DUPFD_CLOEXEC, 0);
    if (listing_fd < 0) return error_of(errno);
    const std::unique_ptr<DIR, DirCloser> dir(fdopendir(listing_fd));
    if (!dir) {
        close(listing_fd);
        return error_of(errno);
    }
    std::vector<std::string> foreign;
    while (const dirent* entry = readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || name.find(".untrusted-") != std::string::npos) continue;
        struct stat st {};
        if (fstatat(folder_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return error_of(errno);
        EntryFacts facts;
        facts.is_link = S_ISLNK(st.st_mode);
        facts.owner_trusted = is_trusted_owner(st.st_uid);
        facts.others_can_change = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
        facts.has_other_names = S_ISREG(st.st_mode) && st.st_nlink > 1;
        if (!entry_can_stay(facts)) foreign.push_back(name);
    }
    for (const std::string& name : foreign) {
        if (Status st = move_aside(folder_fd, name); !st.ok()) return st;
    }
    return {};
}

// Looked at before the rights change, so that a file that cannot be moved leaves the folder
// as it was, and again after, for what came in meanwhile.
Status fix_rights(const std::string& path) {
    const ScopedFd folder(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.fd < 0) return error_of(errno);
    if (Status st = clear_foreign_entries(folder.fd); !st.ok()) return st;
    if (fchmod(folder.fd, 0700) != 0) return error_of(errno);
    return clear_foreign_entries(folder.fd);
}

// The error code of mkdir, 0 on success.
int create_private(const std::string& path) {
    if (const std::string parent = parent_folder_with(path, "/"); !parent.empty()) {
        [[maybe_unused]] const Status made = create_dirs(parent);  // else mkdir says why
    }
    return mkdir(path.c_str(), 0700) == 0 ? 0 : errno;
}

}  // namespace

FolderReadiness prepare_data_folder(const std::string& path) {
    // A few rounds, in case someone else puts a folder there between the look and mkdir.
    for (int round = 0; round < 3; ++round) {
        if (const int code = take_file_fault(FileStep::open_folder); code != 0) return {error_of(code).text};
        const Result<FolderFacts> facts = look_at(path);
        if (!facts.ok()) return {facts.error};
        switch (decide_folder_action(facts.value)) {
            case FolderAction::use:
                return {};
            case FolderAction::refuse:
                return {error_of(ENOTDIR).text};
            case FolderAction::fix_rights:
                // Ours, and perhaps holding the records: never moved, only left for the next call.
                if (Status fixed = fix_rights(path); !fixed.ok()) return {fixed.error};
                return {};
            case FolderAction::move_aside:
                if (Status moved = move_aside(AT_FDCWD, path); !moved.ok()) return {moved.error};
                [[fallthrough]];
            case FolderAction::create:
                if (const int code = create_private(path); code != EEXIST) {
                    if (code == 0) return {};
                    return {.error = error_of(code).text, .nothing_there = true};
                }
                break;
        }
    }
    return {error_of(EEXIST).text};
}

}  // namespace tirzel::platform
