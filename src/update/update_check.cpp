// The update thread's body: fetch the manifest, compare versions, download, check the
// download and exchange the running executable for it.
#include "update/update_check.h"

#include <cstdio>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/app_info.h"
#include "platform/platform.h"
#include "platform/utf16.h"
#include "update/manifest.h"
#include "update/restart.h"
#include "update/version.h"

namespace tirzel {
namespace {

// Runs one update check on its own thread, from the manifest request to the exchanged executable.
// start_update_thread launches run_update_check, which publishes what check_for_update returns. A
// newer version leads on to install_offered, where the name check, the download, check_download
// and swap_exe follow in that order, and the first failure ends the run as Failed with its text.
// SharedUpdateState carries the progress out of the thread, and each store is followed by a
// repaint request. Files are changed only in swap_exe, under a lock shared by the whole process.
Result<Info> fetch_manifest(const UpdateConfig& config) {
    // The time in the query gives a new address every second, so a cache that goes by the address
    // does not answer with an older manifest.
    const std::string address = config.base_url + "/version.json?t=" + std::to_string(platform::unix_time_seconds());
    // One byte over the limit tells a body at the limit from a longer one.
    Result<HttpResponse> response = HttpAgent(config.agent).get(address, {MANIFEST_BODY_LIMIT + 1, 0});
    if (!response.ok()) return Failure{response.error};
    if (response.value.body.size() > MANIFEST_BODY_LIMIT) return Failure{"response too big for into_string"};
    return parse_info(utf8_lossy(response.value.body));
}

Result<std::string> download_update(const UpdateConfig& config, std::string_view file) {
    const std::string address = config.base_url + "/" + std::string(file);
    // A file longer than DOWNLOAD_LIMIT arrives cut short and without an error; the hash
    // comparison in check_download then refuses it.
    Result<HttpResponse> response = HttpAgent(config.agent).get(address, {DOWNLOAD_LIMIT, DOWNLOAD_RESERVE});
    if (!response.ok()) return Failure{response.error};
    return std::move(response.value.body);
}

bool ascii_iequal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Two overlapping checks must not exchange the executable at the same time: the second waits.
std::mutex& exchange_mutex() {
    // Created on first use, which the language makes thread-safe. The lock covers the exchange but
    // not the download before it.
    static std::mutex mutex;
    return mutex;
}

// Steps after the manifest arrived; the returned state is the run's result.
UpdateState install_offered(SharedUpdateState& state, Repainter& repainter, const UpdateConfig& config,
                            const Info& info) {
    state.store({UpdateState::Downloading{info.version}});
    repainter.request_repaint();
    // Has to come before download_update, which puts the name into the address as it stands.
    if (is_bad_file_name(info.file)) return {UpdateState::Failed{"bad file name in version.json"}};
    const Result<std::string> bytes = download_update(config, info.file);
    if (!bytes.ok()) return {UpdateState::Failed{bytes.error}};
    // Done while the bytes are still only in memory, so a refused download leaves no file behind.
    if (const Status checked = check_download(bytes.value, info.sha256); !checked.ok()) {
        return {UpdateState::Failed{checked.error}};
    }
    const Result<std::string> exe = config.exe_path ? config.exe_path() : platform::current_exe_path();
    if (!exe.ok()) return {UpdateState::Failed{exe.error}};
    if (const Status swapped = swap_exe(exe.value, bytes.value); !swapped.ok()) {
        return {UpdateState::Failed{swapped.error}};
    }
    return {UpdateState::Installed{info.version}};
}

UpdateState check_for_update(SharedUpdateState& state, Repainter& repainter, const UpdateConfig& config) {
    const Result<Info> info = fetch_manifest(config);
    if (!info.ok()) return {UpdateState::Failed{info.error}};
    // An equal or older version on the server ends the run here, so Downloading is never stored
    // for it.
    if (compare_versions(info.value.version, APP_VERSION) <= 0) return {UpdateState::UpToDate{}};
    return install_offered(state, repainter, config, info.value);
}

}  // namespace

std::string default_update_base_url() { return TIRZEL_UPDATE_BASE_URL; }

bool is_bad_file_name(std::string_view file) {
    return file.find('/') != std::string_view::npos || file.find('\\') != std::string_view::npos ||
           file.find("..") != std::string_view::npos;
}

Status check_download(std::string_view bytes, std::string_view sha256) {
    // parse_info keeps the hash as received, so white space around it is trimmed here and
    // upper-case digits are accepted.
    if (!ascii_iequal(sha256_hex(bytes), trim_white_space(sha256))) {
        return Failure{"download check failed (hash mismatch), nothing was changed"};
    }
    // Reached only when the hash matches, so this text means the manifest describes a file that is
    // no program.
    if (bytes.size() < SMALLEST_EXE || bytes.substr(0, 2) != "MZ") {
        return Failure{"download is not a valid exe, nothing was changed"};
    }
    return {};
}

std::string save_update_error(std::string_view error) { return "could not save the update: " + std::string(error); }

std::string replace_exe_error(std::string_view error) { return "could not replace the exe: " + std::string(error); }

Status swap_exe(const std::string& exe_path, std::string_view bytes) {
    const std::lock_guard lock(exchange_mutex());
    // For "app.exe" the neighbours are "app.new.exe" and "app.old.exe". Both lie in the same
    // directory, so the exchange needs only renames.
    const std::string new_file = new_exe_path(exe_path);
    const std::string old_file = old_exe_path(exe_path);
    if (const Status written = platform::write_file(new_file, bytes); !written.ok()) {
        return Failure{save_update_error(written.error)};
    }
    (void)platform::delete_file(old_file);  // usually absent; the rename below replaces it anyway
    // Windows lets a running executable be renamed but not overwritten, so it moves aside first.
    // If this fails, it is still under its own name.
    if (const Status moved = platform::rename_replace(exe_path, old_file); !moved.ok()) {
        return Failure{replace_exe_error(moved.error)};
    }
    // Until this rename succeeds there is no file at exe_path, which is why a failure moves the
    // old one back. The message keeps the error of this rename, not of the way back.
    if (const Status placed = platform::rename_replace(new_file, exe_path); !placed.ok()) {
        (void)platform::rename_replace(old_file, exe_path);  // best effort: keep the running version in place
        return Failure{replace_exe_error(placed.error)};
    }
    return {};
}

void run_update_check(SharedUpdateState& state, Repainter& repainter, const UpdateConfig& config) {
    state.store(check_for_update(state, repainter, config));
    repainter.request_repaint();
}

void UpdateThreads::keep(std::thread thread) {
    const std::lock_guard lock(mutex_);
    threads_.push_back(std::move(thread));
}

void UpdateThreads::join_all() {
    std::vector<std::thread> ending;
    {
        const std::lock_guard lock(mutex_);
        // Taking the list out lets the joins run without the lock, so keep() is not blocked while
        // a download finishes. A thread kept after this swap waits for the next call.
        ending.swap(threads_);
    }
    for (std::thread& thread : ending) thread.join();
}

void start_update_thread(std::shared_ptr<SharedUpdateState> state, std::shared_ptr<Repainter> repainter,
                         UpdateConfig config) {
    // Read now because `config` is moved into the lambda below.
    UpdateThreads* const keeper = config.threads;
    // std::thread reports a refused thread only by throwing; nothing else here throws.
    try {
        // The lambda owns the shared pointers and the settings, so they last until the run ends
        // even if the caller lets go of its own.
        std::thread thread([state = std::move(state), repainter = std::move(repainter), config = std::move(config)] {
            run_update_check(*state, *repainter, config);
        });
        if (keeper) {
            keeper->keep(std::move(thread));
        } else {
            // Without a keeper nothing waits for the thread, and the end of the process cuts it
            // off wherever it is.
            thread.detach();
        }
    } catch (const std::system_error& error) {
        std::fprintf(stderr, "failed to spawn thread: %s (os error %d)\n", error.code().message().c_str(),
                     error.code().value());
        std::fflush(stderr);
        platform::exit_process(101);
    }
}

}  // namespace tirzel
