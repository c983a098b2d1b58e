// On Windows the untrusted data folder is a real folder whose staged descriptor names a user as
// its owner and lets everyone in; it follows the folder wherever it is renamed. The open folder
// is the administrators' own with users' rights to add files, and a user's file inside.
#include "core/untrusted_folder.h"

#include <windows.h>

#include <stdexcept>

#include "platform/data_folder_win32.h"
#include "platform/platform.h"
#include "support/test_env.h"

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

OpenFolder::OpenFolder(const std::filesystem::path& data_folder) {
    const std::filesystem::path planted = data_folder / "planted.json";
    write_text(planted, "planted");
    const bool staged =
        platform::stage_descriptor(utf8(data_folder), L"O:BAD:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;CI;0x116;;;BU)") &&
        platform::stage_descriptor(utf8(planted), L"O:S-1-5-21-1-2-3-1001D:(A;;FA;;;WD)");
    if (!staged) throw std::runtime_error("could not stage a descriptor");
}

OpenFolder::~OpenFolder() { platform::clear_staged_descriptors(); }

std::string file_in_place_failure() { return platform::os_error_text(ERROR_PATH_NOT_FOUND); }

}  // namespace tirzel::test
