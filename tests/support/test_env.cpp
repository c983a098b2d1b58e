/*
 * Gives a test its own folder and environment, and reads and writes whole files for it. TempDir
 * claims an unused folder name and deletes the folder on destruction, while ScopedEnv logs the
 * earlier value of a variable before changing it and replays that log backwards at the end.
 * point_machine_folders_at joins the two. Declare the TempDir before the ScopedEnv, so that the
 * variables are restored before the folder they name goes away. The reading functions build on
 * try_read_text, and differ in what they do when the file cannot be opened.
 */
#include "support/test_env.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

#include "platform/platform.h"

namespace tirzel::test {

TempDir::TempDir() {
    static std::atomic<unsigned> counter{0};
    // Test executables run in parallel: the random part keeps two processes apart, and
    // create_directory (not create_directories) refuses a folder that already exists.
    std::random_device random;
    for (;;) {
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        path_ = std::filesystem::temp_directory_path() /
                ("tirzel-test-" + std::to_string(stamp) + "-" + std::to_string(random()) + "-" +
                 std::to_string(counter++));
        // False means the folder was already there, so the loop draws another name. Other errors
        // throw.
        if (std::filesystem::create_directory(path_)) break;
    }
}

TempDir::~TempDir() {
    // With an error code, a file still held open leaves the folder behind instead of throwing out
    // of a destructor, which would end the test program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

ScopedEnv::~ScopedEnv() {
    // Newest first matters when a name was set twice. With A unset, set(A, 1) and set(A, 2) log
    // nullopt, then 1. Going backwards writes 1, then removes A.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) platform::set_env_var(it->first, it->second);
}

void ScopedEnv::set(const std::string& name, const std::optional<std::string>& value) {
    saved_.emplace_back(name, platform::env_var(name));
    platform::set_env_var(name, value);
}

void point_machine_folders_at(const TempDir& root, ScopedEnv& env) {
    const std::pair<const char*, const char*> folders[] = {
        {"ProgramData", "ProgramData"}, {"LOCALAPPDATA", "Local"}, {"APPDATA", "Roaming"},
        {"ProgramFiles", "pf"},         {"ProgramFiles(x86)", "pf86"},
    };
    for (const auto& [variable, folder] : folders) {
        std::filesystem::create_directories(root / folder);
        env.set(variable, (root / folder).string());
    }
}

std::optional<std::string> try_read_text(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    if (in.bad()) throw std::runtime_error("could not read " + file.string());
    return out.str();
}

std::optional<std::string> wait_for_text(const std::filesystem::path& file, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // The read comes before the deadline check, so even a zero timeout makes one attempt.
        if (std::optional<std::string> text = try_read_text(file)) return text;
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::string read_text(const std::filesystem::path& file) {
    std::optional<std::string> text = try_read_text(file);
    if (!text) throw std::runtime_error("could not open " + file.string());
    return std::move(*text);
}

void write_text(const std::filesystem::path& file, const std::string& text) {
    // Binary mode keeps "\n" from becoming "\r\n" on Windows, so the file holds exactly the bytes
    // of `text`.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
}

}  // namespace tirzel::test
