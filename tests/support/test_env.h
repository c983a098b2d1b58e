// Small worlds for tests: a temporary folder and environment variables set for one scope.
#pragma once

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

std::string read_text(const std::filesystem::path& file);
void write_text(const std::filesystem::path& file, const std::string& text);

}  // namespace tirzel::test
