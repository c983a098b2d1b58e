#include "support/chrome_standin.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#include <exdisp.h>
#include <objbase.h>
#endif

#include "platform/platform.h"
#include "support/test_env.h"

namespace tirzel::test {

namespace {

std::filesystem::path standin_program() {
    const Result<std::string> self = platform::current_exe_path();
    if (!self.ok()) throw std::runtime_error(self.error);
    const std::u8string self_text(self.value.begin(), self.value.end());
#ifdef _WIN32
    return std::filesystem::path(self_text).parent_path() / "chrome_standin.exe";
#else
    return std::filesystem::path(self_text).parent_path() / "chrome_standin";
#endif
}

#ifdef _WIN32
bool ended_by(unsigned long pid, std::chrono::steady_clock::time_point deadline) {
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (process == nullptr) {
        if (GetLastError() == ERROR_INVALID_PARAMETER) return true;  // no such process any more
        throw std::runtime_error("cannot wait for process " + std::to_string(pid));
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    const bool ended = WaitForSingleObject(process, static_cast<DWORD>(std::max<long long>(0, left.count()))) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
}
#else
// Gone, or a zombie that only its reaper has still to collect.
bool has_ended(unsigned long pid) {
    const std::optional<std::string> stat = try_read_text("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) return true;
    const std::size_t close = stat->rfind(')');
    return close != std::string::npos && close + 2 < stat->size() && (*stat)[close + 2] == 'Z';
}

bool ended_by(unsigned long pid, std::chrono::steady_clock::time_point deadline) {
    while (!has_ended(pid)) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}
#endif

}  // namespace

void install_chrome_standin(const std::filesystem::path& target) {
    std::filesystem::create_directories(target.parent_path());
    std::filesystem::copy_file(standin_program(), target, std::filesystem::copy_options::overwrite_existing);
}

std::optional<std::vector<std::string>> standin_record(const std::filesystem::path& target, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    const std::filesystem::path record = target.parent_path() / "arguments.txt";
    const std::optional<std::string> read = wait_for_text(record, std::chrono::seconds(seconds));
    if (!read) return std::nullopt;
    const std::string& text = *read;
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    // The stand-in's last act was the record; its process ends before the test does.
    if (lines.empty() || !lines.back().starts_with("pid=")) throw std::runtime_error("no pid= line in " + record.string());
    const unsigned long pid = std::stoul(lines.back().substr(4));
    lines.pop_back();
    if (!ended_by(pid, deadline)) {
        throw std::runtime_error("the stand-in " + std::to_string(pid) + " wrote its record but had not ended within " +
                                 std::to_string(seconds) + " s");
    }
    return lines;
}

bool wait_for_desktop_shell(int seconds) {
#ifdef _WIN32
    // Wine's shell registers its window list only on a virtual desktop, which Wine opens for a
    // desktop of another name than the default one. Moved there before the thread joins COM.
    if (GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr) {
        static const HDESK desktop =
            CreateDesktopW(L"TirzelTestDesktop", nullptr, nullptr, 0, GENERIC_ALL, nullptr);
        if (desktop != nullptr) SetThreadDesktop(desktop);
        (void)GetDesktopWindow();  // starts the desktop's shell
    }
    const HRESULT joined = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    bool ready = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!ready && std::chrono::steady_clock::now() < deadline) {
        IShellWindows* windows = nullptr;
        if (SUCCEEDED(CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_LOCAL_SERVER, IID_IShellWindows,
                                       reinterpret_cast<void**>(&windows)))) {
            windows->Release();
            ready = true;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    if (SUCCEEDED(joined)) CoUninitialize();
    return ready;
#else
    (void)seconds;
    return true;
#endif
}

}  // namespace tirzel::test
