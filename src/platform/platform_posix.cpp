// The platform layer on POSIX (the Linux development build): environment, paths, files,
// processes and the wall clock over the C library.
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <utility>

#include "platform/common.h"
#include "platform/file_faults.h"
#include "platform/platform.h"
#include "platform/utf16.h"

// Carries out the platform calls with POSIX system calls and turns a failing errno or returned
// code into message text for the caller. File reads and writes first ask for a staged fault, so a
// test sees the same kind of failure as from the real call. An atomic write runs through
// create_temp_beside, write_durably and a rename, with UniqueFd owning the descriptor in between.
// errno must be read before another call can change it. The temporary-name counter is the state
// kept here between calls.
extern char** environ;

namespace tirzel::platform {
namespace {

Failure last_error() { return Failure{os_error_text(errno)}; }

// A fault staged by a test for this step, as the failure the real call would give.
std::optional<Failure> staged_fault(FileStep step) {
    // Taking a fault uses it up, so each step must ask just once.
    const int code = take_file_fault(step);
    if (code == 0) return std::nullopt;
    return Failure{os_error_text(code)};
}

// Closes a file descriptor on every path out of a function.
class UniqueFd {
public:
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    // close() leaves -1 behind, so nothing is closed twice; by then the number could belong to a
    // file another thread has opened.
    ~UniqueFd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Closes now and reports the result: close can be the first to report a failed write.
    int close() { return ::close(std::exchange(fd_, -1)); }

private:
    int fd_;
};

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

// strerror_r comes in two shapes: GNU returns the text, XSI fills the buffer.
[[maybe_unused]] std::string strerror_text(char* returned, const char*) { return returned; }
// The return type of strerror_r picks the overload at compile time, which leaves the other one
// unused.
[[maybe_unused]] std::string strerror_text(int, const char* buffer) { return buffer; }

// "/a/b.txt" gives "/a", "/b.txt" gives "/" and a bare "b.txt" gives ".", so the result can always
// be opened as a folder.
std::string folder_of(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool is_dir(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Asks for a staged fault once per call, not per system call, and does so even when there are no
// bytes to write.
Status write_all(int fd, std::string_view bytes) {
    if (auto fault = staged_fault(FileStep::write)) return *fault;
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return last_error();
        // A write may take fewer bytes than offered: if 4 of 10 are taken, the loop goes on with
        // the other 6.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

int fsync_retrying(int fd) {
    int result = 0;
    do result = fsync(fd);
    while (result != 0 && errno == EINTR);
    return result;
}

// A name beside `path` that no other writer uses: pid plus a counter, created exclusively.
Result<std::string> create_temp_beside(const std::string& path, int& fd) {
    static std::atomic<unsigned> counter{0};
    if (auto fault = staged_fault(FileStep::open_for_write)) return *fault;
    // A name can be taken already, for instance by a file left from an earlier process with the
    // same pid. O_EXCL then fails with EEXIST and the next counter value is tried; other errors
    // end the search at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temp =
            path + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(counter.fetch_add(1));
        fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) return temp;
        if (errno != EEXIST) return last_error();
    }
    return Failure{os_error_text(EEXIST)};
}

// Fills `temp`, flushes it to disk and closes it.
Status write_durably(UniqueFd& fd, std::string_view bytes) {
    // The order matters: fsync can only flush what has been written, and the close result is the
    // last chance to hear of a failure. On an early return the caller's UniqueFd still closes the
    // descriptor.
    if (Status st = write_all(fd.get(), bytes); !st.ok()) return st;
    if (fsync_retrying(fd.get()) != 0) return last_error();
    if (fd.close() != 0) return last_error();
    return {};
}

// The pid travels inside the pointer value itself, so there is no memory to free or keep alive.
void* reap_child(void* pid) {
    waitpid(static_cast<pid_t>(reinterpret_cast<std::intptr_t>(pid)), nullptr, 0);
    return nullptr;
}

}  // namespace

std::optional<std::string> env_var(std::string_view name) {
    const std::string key(name);
    // getenv stops at the first NUL, so such a name would look up a different, shorter variable.
    if (key.find('\0') != std::string::npos) return std::nullopt;
    const char* value = std::getenv(key.c_str());
    if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
    return std::string(value);
}

void set_env_var(std::string_view name, const std::optional<std::string>& value) {
    const std::string key(name);
    if (value) {
        setenv(key.c_str(), value->c_str(), 1);
    } else {
        unsetenv(key.c_str());
    }
}

std::string join_path(std::string_view base, std::string_view part) { return join_path_with(base, part, '/'); }

std::string program_data_fallback() { return "/var/tmp/tirzel-dev/ProgramData"; }

std::string os_error_text(int code) {
    char buffer[256] = {};
    return format_os_error(strerror_text(strerror_r(code, buffer, sizeof buffer), buffer), code);
}

bool path_exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

// Tries the deepest folder first and climbs only on ENOENT. For "/a/b/c" with only "/a" present,
// the first mkdir fails, the recursive call makes "/a/b", and the second mkdir makes "/a/b/c".
Status create_dirs(const std::string& path) {
    if (is_dir(path)) return {};
    if (mkdir(path.c_str(), 0777) == 0) return {};
    int error = errno;
    if (error == ENOENT) {
        const std::string parent = parent_folder_with(path, "/");
        // An empty or unchanged parent means there is nothing further up, which ends the
        // recursion.
        if (!parent.empty() && parent != path) {
            if (Status st = create_dirs(parent); !st.ok()) return st;
            if (mkdir(path.c_str(), 0777) == 0) return {};
            error = errno;
        }
    }
    // Another process may have made it in the meantime.
    if (error == EEXIST && is_dir(path)) return {};
    return Failure{os_error_text(error)};
}

Result<std::vector<std::string>> list_dir(const std::string& path) {
    const std::unique_ptr<DIR, DirCloser> dir(opendir(path.c_str()));
    if (!dir) return last_error();
    std::vector<std::string> names;
    for (;;) {
        // readdir returns null both at the end and on an error, and leaves errno alone at the end.
        // Clearing it before each call lets the check after the loop tell them apart.
        errno = 0;
        const dirent* entry = readdir(dir.get());
        if (entry == nullptr) break;
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    if (errno != 0) return last_error();
    return names;
}

Result<std::string> read_file(const std::string& path) {
    if (auto fault = staged_fault(FileStep::open_for_read)) return *fault;
    UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return last_error();
    std::string bytes;
    char buffer[16384];
    // Reads until end of file instead of asking for the size first, since files under /proc report
    // a size of 0.
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return last_error();
        if (got == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return bytes;
}

Status write_file(const std::string& path, std::string_view bytes) {
    if (auto fault = staged_fault(FileStep::open_for_write)) return *fault;
    // O_TRUNC drops the old content at once, so a later failure leaves the file empty or partly
    // written.
    UniqueFd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!fd) return last_error();
    if (Status st = write_all(fd.get(), bytes); !st.ok()) return st;
    if (fd.close() != 0) return last_error();
    return {};
}

Status write_file_atomic(const std::string& path, std::string_view bytes) {
    int raw_fd = -1;
    const Result<std::string> temp = create_temp_beside(path, raw_fd);
    if (!temp.ok()) return Failure{temp.error};
    UniqueFd fd(raw_fd);

    // The data must reach the disk before the rename; otherwise a crash could leave the new name
    // on incomplete content.
    Status st = write_durably(fd, bytes);
    if (st.ok()) {
        if (auto fault = staged_fault(FileStep::rename)) st = *fault;
    }
    if (st.ok() && std::rename(temp.value.c_str(), path.c_str()) != 0) st = last_error();
    if (!st.ok()) {
        // Reached only when the rename did not happen, so `path` still has its old content and
        // just the temporary file goes.
        unlink(temp.value.c_str());
        return st;
    }
    // Make the rename itself durable. Some file systems refuse fsync on a folder; the new
    // content is in place by now, so that is not a failure of the write.
    const UniqueFd folder(open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder) fsync_retrying(folder.get());
    return {};
}

// rename cannot cross file systems; `from` and `to` must lie on the same one.
Status rename_replace(const std::string& from, const std::string& to) {
    if (auto fault = staged_fault(FileStep::rename)) return *fault;
    if (std::rename(from.c_str(), to.c_str()) != 0) return last_error();
    return {};
}

Status delete_file(const std::string& path) {
    if (unlink(path.c_str()) != 0) return last_error();
    return {};
}

Result<std::string> current_exe_path() {
    std::string buffer(512, '\0');
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) return last_error();
        // readlink adds no NUL and cuts a long path without an error. A result that fills the
        // buffer may be cut, so 512 bytes filled means another try with 1024.
        if (static_cast<std::size_t>(length) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(length));
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::vector<std::string> command_line_args() {
    // This goes through read_file, so a staged open_for_read fault applies here too and gives an
    // empty list.
    const Result<std::string> raw = read_file("/proc/self/cmdline");
    std::vector<std::string> args;
    if (!raw.ok()) return args;
    // Every argument, an empty one too, ends with a NUL.
    std::size_t start = 0;
    // "app", NUL, NUL, "x", NUL gives three arguments: "app", an empty one and "x".
    for (std::size_t nul = raw.value.find('\0'); nul != std::string::npos; nul = raw.value.find('\0', start)) {
        args.push_back(utf8_lossy(std::string_view(raw.value).substr(start, nul - start)));
        start = nul + 1;
    }
    return args;
}

Status start_process(const std::string& program, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    // The array borrows the strings' own buffers, so `program` and `args` must outlive the spawn
    // call. posix_spawn does not search PATH.
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    pid_t pid = 0;
    // The error comes back as the return value, not in errno. Passing environ hands the child this
    // process's current variables, with changes made by set_env_var.
    const int error = posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (error != 0) return Failure{os_error_text(error)};

    // Nobody waits for the child, but it must not stay a zombie: a detached thread reaps it.
    // Should that thread not start, the child still runs; only its exit status lingers.
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t reaper;
    pthread_create(&reaper, &attr, reap_child, reinterpret_cast<void*>(static_cast<std::intptr_t>(pid)));
    pthread_attr_destroy(&attr);
    return {};
}

void exit_process(int code) {
    // _exit skips atexit handlers, static destructors and stdio flushing, so buffered output is
    // written out first.
    std::fflush(nullptr);
    _exit(code);
}

void sleep_ms(int milliseconds) {
    if (milliseconds <= 0) return;
    // 1500 ms becomes 1 s and 500,000,000 ns; the nanosecond part must stay below one second.
    timespec left{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
    // When a signal interrupts the sleep, nanosleep stores the remaining time in `left`, so the
    // next round sleeps only the rest.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

std::uint64_t unix_time_seconds() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // A negative time would wrap to a huge unsigned value.
    return now.tv_sec < 0 ? 0 : static_cast<std::uint64_t>(now.tv_sec);
}

int disk_full_code() { return ENOSPC; }
int access_denied_code() { return EACCES; }

}  // namespace tirzel::platform
