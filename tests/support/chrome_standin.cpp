// Stands in for chrome.exe: writes its arguments, one a line, to "arguments.txt" beside
// itself, then on Windows a line "parent=" with the file name of the process that started it,
// so tests see what it was given and by whom, and last "pid=" with its own process id, so that
// a test can wait for it to end. Takes nothing from the environment, which a program started
// by the desktop shell gets from the shell, not from the test.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#include <tlhelp32.h>
#endif

#include "support/process_end.h"

namespace {

#ifdef _WIN32
std::string utf8(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
    if (size > 0) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    if (!out.empty()) out.pop_back();  // the terminating NUL
    return out;
}

std::string parent_name() {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return "?";
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    DWORD parent = 0;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ProcessID == GetCurrentProcessId()) parent = entry.th32ParentProcessID;
    }
    std::string name = "?";
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ProcessID == parent) name = utf8(entry.szExeFile);
    }
    CloseHandle(snapshot);
    return name;
}
#endif

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path self;
    std::vector<std::string> lines;
#ifdef _WIN32
    (void)argc;
    (void)argv;
    wchar_t module[4096];
    const DWORD length = GetModuleFileNameW(nullptr, module, 4096);
    if (length == 0 || length >= 4096) return 2;
    self = module;
    int count = 0;
    wchar_t** wide_args = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 1; wide_args && i < count; ++i) lines.push_back(utf8(wide_args[i]));
    LocalFree(wide_args);
    lines.push_back("parent=" + parent_name());
#else
    self = std::filesystem::read_symlink("/proc/self/exe");
    for (int i = 1; i < argc; ++i) lines.emplace_back(argv[i]);
#endif
    lines.push_back(tirzel::test::pid_line());
    // Written aside and renamed, so a reader never sees half of it.
    const std::filesystem::path partial = self.parent_path() / "arguments.partial";
#ifdef _WIN32
    std::FILE* out = _wfopen(partial.c_str(), L"wb");  // the folder's name may be in any script
#else
    std::FILE* out = std::fopen(partial.c_str(), "wb");
#endif
    if (!out) return 3;
    for (const std::string& line : lines) std::fprintf(out, "%s\n", line.c_str());
    if (std::fclose(out) != 0) return 4;
    std::error_code ignored;
    std::filesystem::rename(partial, self.parent_path() / "arguments.txt", ignored);
    return ignored ? 5 : 0;
}
