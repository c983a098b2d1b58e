// The single-instance seam on POSIX: the "mutex" is an exclusive advisory lock (flock) on a
// file in the user's runtime folder, named after the mutex. There is no window to raise.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/platform.h"
#include "platform/single_instance.h"

namespace tirzel::platform {
namespace {

// "Local\TirzelSingleInstance" -> "TirzelSingleInstance": the namespace prefix only says "per
// session", which the per-user runtime folder already gives.
std::string lock_file_stem(std::string_view mutex_name) {
    const std::size_t slash = mutex_name.find_last_of('\\');
    if (slash != std::string_view::npos) mutex_name.remove_prefix(slash + 1);
    std::string stem;
    for (const char c : mutex_name) {
        const bool is_plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                              c == '-' || c == '_' || c == '.';
        stem += is_plain ? c : '_';
    }
    return stem;
}

std::string lock_file_path(std::string_view mutex_name) {
    const std::optional<std::string> runtime = env_var("XDG_RUNTIME_DIR");
    if (runtime && !runtime->empty()) return join_path(*runtime, lock_file_stem(mutex_name) + ".lock");
    // /tmp is shared by every user: one lock per user there.
    return join_path("/tmp", lock_file_stem(mutex_name) + "-" + std::to_string(getuid()) + ".lock");
}

class PosixInstanceApi final : public InstanceApi {
public:
    void set_dpi_awareness() override {}

    MutexAttempt create_mutex(std::string_view name) override {
        // Close-on-exec: a process we start (the restart after an update) must not inherit the
        // lock, or it would block its own acquisition for as long as it runs.
        const int fd = open(lock_file_path(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) return {0, MutexOutcome::failed};
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) return {fd, MutexOutcome::created};
        const int error = errno;
        if (error == EWOULDBLOCK) return {fd, MutexOutcome::already_exists};
        ::close(fd);
        return {0, MutexOutcome::failed};
    }

    void close(std::intptr_t handle) override { ::close(static_cast<int>(handle)); }

    void sleep(int milliseconds) override { sleep_ms(milliseconds); }

    void raise_window(std::string_view) override {}
};

}  // namespace

std::unique_ptr<InstanceApi> make_system_instance_api() { return std::make_unique<PosixInstanceApi>(); }

}  // namespace tirzel::platform
