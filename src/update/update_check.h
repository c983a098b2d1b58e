// One update check, the body of an update thread: manifest, version comparison, download,
// checks of the download and the exchange of the running executable.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/result.h"
#include "update/http_agent.h"
#include "update/repaint.h"
#include "update/update_state.h"

namespace tirzel {

inline constexpr std::size_t MANIFEST_BODY_LIMIT = 10'485'760;
inline constexpr std::size_t DOWNLOAD_LIMIT = 67'108'864;
inline constexpr std::size_t DOWNLOAD_RESERVE = 8'388'608;
inline constexpr std::size_t SMALLEST_EXE = 1'048'576;

// The build setting UPDATE_BASE_URL: an https address without a trailing "/", or empty.
std::string default_update_base_url();

// Keeps update threads joinable, so that their starter can wait until each has ended, its
// thread-local state (OpenSSL's error queue) freed too. Only tests keep them: the program's
// checks run detached, and the window never waits for one. Joins what it holds when destroyed.
class UpdateThreads {
public:
    UpdateThreads() = default;
    UpdateThreads(const UpdateThreads&) = delete;
    UpdateThreads& operator=(const UpdateThreads&) = delete;
    ~UpdateThreads() { join_all(); }

    void keep(std::thread thread);
    // Returns once every thread kept so far has ended.
    void join_all();

private:
    std::mutex mutex_;
    std::vector<std::thread> threads_;
};

struct UpdateConfig {
    std::string base_url = default_update_base_url();
    std::function<Result<std::string>()> exe_path;  // empty: platform::current_exe_path
    AgentOptions agent;                             // tests only
    UpdateThreads* threads = nullptr;               // tests only; null: the thread runs detached
};

// Runs one check and stores its result (and Downloading before a download) in `state`,
// requesting a repaint after each store.
void run_update_check(SharedUpdateState& state, Repainter& repainter, const UpdateConfig& config);

// Starts a thread running run_update_check, detached unless `config.threads` keeps it. If the
// system cannot create a thread, writes "failed to spawn thread: {error}" to standard error and
// ends the process with 101.
void start_update_thread(std::shared_ptr<SharedUpdateState> state, std::shared_ptr<Repainter> repainter,
                         UpdateConfig config);

// The stages, for tests.
bool is_bad_file_name(std::string_view file);
Status check_download(std::string_view bytes, std::string_view sha256);
Status swap_exe(const std::string& exe_path, std::string_view bytes);
std::string save_update_error(std::string_view error);
std::string replace_exe_error(std::string_view error);

}  // namespace tirzel
