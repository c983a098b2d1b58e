// On POSIX the untrusted data folder is a symbolic link to a folder beside it, and the open one
// has mode 0777 and a link inside.
#include "core/untrusted_folder.h"

#include <sys/stat.h>

#include <cerrno>
#include <stdexcept>

#include "platform/platform.h"

namespace tirzel::test {

UntrustedFolder::UntrustedFolder(const std::filesystem::path& data_folder)
    : data_folder_(data_folder), target_(data_folder.parent_path() / "attacker") {
    std::filesystem::create_directories(target_);
    std::filesystem::create_directory_symlink(target_, data_folder_);
}

UntrustedFolder::~UntrustedFolder() = default;

std::filesystem::path UntrustedFolder::planted() const { return target_; }

OpenFolder::OpenFolder(const std::filesystem::path& data_folder) {
    std::filesystem::create_symlink(data_folder.parent_path() / "outside", data_folder / "planted.json");
    if (chmod(data_folder.c_str(), 0777) != 0) throw std::runtime_error("could not open the folder up");
}

OpenFolder::~OpenFolder() = default;

std::string file_in_place_failure() { return platform::os_error_text(ENOTDIR); }

}  // namespace tirzel::test
