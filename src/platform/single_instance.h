// One instance per logon session: the start-up steps of the entry that need no window, over a
// small seam of system calls so that the retry logic is the same, and tested, on every build.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace tirzel::platform {

enum class MutexOutcome { created, already_exists, failed };

struct MutexAttempt {
    std::intptr_t handle = 0;  // opaque to the caller; pass it only to InstanceApi::close
    MutexOutcome outcome = MutexOutcome::failed;
};

// The system calls of the start-up, shaped like the Win32 ones. On Windows a named mutex and
// its window; on POSIX an advisory lock on a file named after the mutex, and no window.
struct InstanceApi {
    virtual ~InstanceApi() = default;
    virtual void set_dpi_awareness() = 0;  // the result is ignored
    // CreateMutexW(nullptr, FALSE, name) with GetLastError read at once.
    virtual MutexAttempt create_mutex(std::string_view name) = 0;
    virtual void close(std::intptr_t handle) = 0;
    virtual void sleep(int milliseconds) = 0;
    // Restores the top-level window of that title and brings it to the front, if there is one.
    virtual void raise_window(std::string_view title) = 0;
};

std::unique_ptr<InstanceApi> make_system_instance_api();

enum class InstanceRole { first_instance, second_instance };

inline constexpr int AFTER_UPDATE_RETRIES = 40;
inline constexpr int RETRY_PAUSE_MS = 250;

// Creates the single-instance mutex. After an update the previous instance may still be
// ending, so with `after_update` it retries 40 times 250 ms apart, holding no handle during a
// pause. A second instance raises the first one's window. The first instance's handle, and the
// second's last one, stay open for the life of the process.
InstanceRole acquire_single_instance(InstanceApi& api, bool after_update);

// The entry's steps before the window: DPI awareness, the "--after-update" scan, the mutex.
InstanceRole start_instance(InstanceApi& api, std::span<const std::string> args);

}  // namespace tirzel::platform
