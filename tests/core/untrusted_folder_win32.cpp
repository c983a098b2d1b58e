// On Windows the untrusted data folder is a real folder whose staged descriptor names a user as
// its owner and lets everyone in; it follows the folder wherever it is renamed.
#include "core/untrusted_folder.h"

#include <stdexcept>

#include "platform/data_folder_win32.h"

namespace tirzel::test {
namespace {

std::string utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace

UntrustedFolder::UntrustedFolder(const std::filesystem::path& data_folder) : data_folder_(data_folder) {
    std::filesystem::create_directories(data_folder_);
    if (!platform::stage_descriptor(utf8(data_folder_), L"O:S-1-5-21-1-2-3-1001D:(A;OICI;FA;;;WD)"))
        throw std::runtime_error("could not stage a descriptor");
}

UntrustedFolder::~UntrustedFolder() { platform::clear_staged_descriptors(); }

// Renamed aside by the program, it is the one "Tirzel.untrusted-*" beside the data folder.
std::filesystem::path UntrustedFolder::planted() const {
    for (const auto& entry : std::filesystem::directory_iterator(data_folder_.parent_path())) {
        if (entry.path().filename().string().starts_with("Tirzel.untrusted-")) return entry.path();
    }
    return data_folder_;
}

}  // namespace tirzel::test
