#include "support/chrome_standin.h"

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
#include "support/process_end.h"
#include "support/test_env.h"

namespace tirzel::test {

namespace {

std::filesystem::path standin_program() {
    const Result<std::string> self = platform::current_exe_path();
    if (!self.ok()) throw std::runtime_error(self.error);
    // As char8_t the bytes are read as UTF-8; plain char would go through the ANSI code page on
    // Windows and could garble a folder name.
    const std::u8string self_text(self.value.begin(), self.value.end());
#ifdef _WIN32
    return std::filesystem::path(self_text).parent_path() / "chrome_standin.exe";
#else
    return std::filesystem::path(self_text).parent_path() / "chrome_standin";
#endif
}

}  // namespace

// The record lands in the target's folder, so two copies in one folder would overwrite each
// other's.
void install_chrome_standin(const std::filesystem::path& target) {
    std::filesystem::create_directories(target.parent_path());
    std::filesystem::copy_file(standin_program(), target, std::filesystem::copy_options::overwrite_existing);
}

std::optional<std::vector<std::string>> standin_record(const std::filesystem::path& target, int seconds) {
    return lines_once_writer_ended(target.parent_path() / "arguments.txt", std::chrono::seconds(seconds));
}

bool wait_for_desktop_shell(int seconds) {
#ifdef _WIN32
    // Wine's shell registers its window list only on a virtual desktop, which Wine opens for a
    // desktop of another name than the default one. Moved there before the thread joins COM.
    if (GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr) {
        // Static, so later calls reuse the one desktop handle, which stays open.
        static const HDESK desktop =
            CreateDesktopW(L"TirzelTestDesktop", nullptr, nullptr, 0, GENERIC_ALL, nullptr);
        // This fails for a thread that already owns windows, and joining COM as a single-threaded
        // apartment creates a hidden one.
        if (desktop != nullptr) SetThreadDesktop(desktop);
        (void)GetDesktopWindow();  // starts the desktop's shell
    }
    const HRESULT joined = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    bool ready = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // With zero seconds no attempt is made and the result is false.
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
    // S_FALSE, for a thread already in such an apartment, counts as success and needs this
    // balancing call too; a failed join must not be undone.
    if (SUCCEEDED(joined)) CoUninitialize();
    return ready;
#else
    (void)seconds;
    return true;
#endif
}

}  // namespace tirzel::test
