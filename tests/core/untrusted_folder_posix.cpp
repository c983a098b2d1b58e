// On POSIX the untrusted data folder is a symbolic link to a folder beside it.
#include "core/untrusted_folder.h"

namespace tirzel::test {

UntrustedFolder::UntrustedFolder(const std::filesystem::path& data_folder)
    : data_folder_(data_folder), target_(data_folder.parent_path() / "attacker") {
    std::filesystem::create_directories(target_);
    std::filesystem::create_directory_symlink(target_, data_folder_);
}

UntrustedFolder::~UntrustedFolder() = default;

std::filesystem::path UntrustedFolder::planted() const { return target_; }

}  // namespace tirzel::test
