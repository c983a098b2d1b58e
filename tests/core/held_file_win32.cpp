// HeldFile over CreateFileW with no sharing, as a backup tool or a curious user opens it.
#include <windows.h>

#include "held_file.h"
#include "platform/platform.h"

namespace tirzel::test {

HeldFile::HeldFile(const std::filesystem::path& path) {
    // Backup semantics open a folder as well as a file.
    const HANDLE handle = CreateFileW(path.wstring().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return;
    handle_ = reinterpret_cast<std::intptr_t>(handle);
    held_ = true;
}

HeldFile::~HeldFile() { release(); }

void HeldFile::release() {
    if (!held_) return;
    CloseHandle(reinterpret_cast<HANDLE>(handle_));
    held_ = false;
}

std::string HeldFile::read_failure() { return platform::os_error_text(ERROR_SHARING_VIOLATION); }

}  // namespace tirzel::test
