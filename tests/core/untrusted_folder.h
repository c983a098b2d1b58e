// A data folder that the program must not trust, made the way each platform can: a symbolic
// link to a folder elsewhere on POSIX, a folder whose descriptor names a user as its owner on
// Windows (staged, because Wine keeps no owners).
#pragma once

#include <filesystem>

namespace tirzel::test {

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

}  // namespace tirzel::test
