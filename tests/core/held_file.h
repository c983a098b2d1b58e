// A file or folder held so that this process cannot use it, as when another program opens it
// without sharing: a real unshared handle on Windows; on POSIX, which has no such lock, staged
// faults (every read of a file, or every look at the data folder, fails while it is held).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace tirzel::test {

class HeldFile {
public:
    explicit HeldFile(const std::filesystem::path& path);
    ~HeldFile();  // releases it
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    bool held() const { return held_; }
    void release();
    // The file system's failure text of a use while it is held.
    static std::string read_failure();

private:
    bool held_ = false;
    std::intptr_t handle_ = 0;  // the HANDLE on Windows
};

}  // namespace tirzel::test
