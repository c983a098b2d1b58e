// Data folders that the program must not use as they are, made the way each platform can (on
// Windows with staged descriptors, because Wine keeps no owners): one it must not trust, and
// one of its own that others may write into.
#pragma once

#include <filesystem>
#include <string>

namespace tirzel::test {

// A symbolic link to a folder elsewhere on POSIX, a folder whose descriptor names a user as its
// owner on Windows.
class UntrustedFolder {
public:
    // Puts the untrusted folder at `data_folder`; its files live in `planted()`.
    explicit UntrustedFolder(const std::filesystem::path& data_folder);
    ~UntrustedFolder();
    UntrustedFolder(const UntrustedFolder&) = delete;
    UntrustedFolder& operator=(const UntrustedFolder&) = delete;

    // Where the planted files are, before and after the program moves the folder aside.
    std::filesystem::path planted() const;

private:
    std::filesystem::path data_folder_;
    std::filesystem::path target_;
};

// Makes the existing data folder, the program's own, one that others may write into, with an
// entry "planted.json" of a stranger's in it: mode 0777 and a symbolic link on POSIX; staged
// descriptors that let users add files, and a file owned by a user, on Windows.
class OpenFolder {
public:
    explicit OpenFolder(const std::filesystem::path& data_folder);
    ~OpenFolder();
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;
};

// The system's text for a data folder that is an administrator's file.
std::string file_in_place_failure();

}  // namespace tirzel::test
