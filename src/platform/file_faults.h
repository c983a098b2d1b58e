// A seam in the platform's file writes and reads for tests: the next steps of one kind fail
// with an operating-system error code, as they would on a full disk, with a read-only file or
// with a file another program holds. While nothing is staged, a step pays one relaxed atomic load.
#pragma once

namespace tirzel::platform {

enum class FileStep {
    open_for_write,  // creating or truncating the file (or the temporary file beside it)
    write,           // writing its bytes
    rename,          // putting a file in place of another
    open_for_read,   // opening a file to read it, as when another program holds it unshared
    open_folder,     // opening the data folder to look at it, as when another program holds it
};

// How this platform spells the two faults tests stage most.
int disk_full_code();      // ENOSPC, ERROR_DISK_FULL
int access_denied_code();  // EACCES, ERROR_ACCESS_DENIED

inline constexpr int every_time = -1;

// After `after` steps of that kind have gone ahead, the next `times` of them fail with `code`
// (every_time: until cleared). Faults staged for the same step fire in the order they were staged.
void inject_file_fault(FileStep step, int code, int times = every_time, int after = 0);
void clear_file_faults();

// For the platform files: the code this step fails with, or 0 when it goes ahead.
int take_file_fault(FileStep step);

// Clears every staged fault when the scope ends, also when a test fails early.
class ScopedFileFaults {
public:
    ScopedFileFaults() = default;
    ~ScopedFileFaults() { clear_file_faults(); }
    ScopedFileFaults(const ScopedFileFaults&) = delete;
    ScopedFileFaults& operator=(const ScopedFileFaults&) = delete;
};

}  // namespace tirzel::platform
