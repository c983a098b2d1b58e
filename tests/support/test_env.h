// Small worlds for tests: a temporary folder and environment variables set for one scope.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tirzel::test {

// A fresh folder under the system's temporary folder, removed with its content at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // UTF-8 on every build, as the platform layer takes paths (path::string() is the ANSI
    // code page on Windows).
    std::string str() const {
        const std::u8string text = path_.u8string();
        return std::string(text.begin(), text.end());
    }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Sets (or with nullopt removes) environment variables, restoring the old values on exit.
class ScopedEnv {
public:
    ScopedEnv() = default;
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    void set(const std::string& name, const std::optional<std::string>& value);

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The folders the program looks at (ProgramData, LOCALAPPDATA, APPDATA, ProgramFiles,
// ProgramFiles(x86)) as empty folders below `root`: "ProgramData", "Local", "Roaming", "pf",
// "pf86".
void point_machine_folders_at(const TempDir& root, ScopedEnv& env);

// The whole file. Throws when it cannot be opened or read: a file the test could not read never
// passes for an empty one.
std::string read_text(const std::filesystem::path& file);
// The whole file, or nullopt while it cannot be opened (not there yet, or held by its writer).
std::optional<std::string> try_read_text(const std::filesystem::path& file);
// A file that another process writes aside and renames into place: read once it can be opened,
// which on Wine may come a moment after its name shows. nullopt when it could not be opened
// within `timeout`.
std::optional<std::string> wait_for_text(const std::filesystem::path& file, std::chrono::milliseconds timeout);
void write_text(const std::filesystem::path& file, const std::string& text);

}  // namespace tirzel::test
