// HeldFile over the platform's staged faults: on the reads of a file, or on the looks at a folder.
#include "held_file.h"

#include "platform/file_faults.h"
#include "platform/platform.h"

namespace tirzel::test {

HeldFile::HeldFile(const std::filesystem::path& path) {
    const platform::FileStep step = std::filesystem::is_directory(path) ? platform::FileStep::open_folder
                                                                        : platform::FileStep::open_for_read;
    platform::inject_file_fault(step, platform::access_denied_code());
    held_ = true;
}

HeldFile::~HeldFile() { release(); }

void HeldFile::release() {
    if (!held_) return;
    platform::clear_file_faults();
    held_ = false;
}

std::string HeldFile::read_failure() { return platform::os_error_text(platform::access_denied_code()); }

}  // namespace tirzel::test
