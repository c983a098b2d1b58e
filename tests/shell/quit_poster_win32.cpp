// Test helper run under Wine beside the program: waits for a visible top-level window with the
// given title and posts WM_QUIT with the given code to the thread that owns it, as a foreign
// program or a stray PostQuitMessage would end its event loop.
// Usage: quit_poster.exe <title> <code> <seconds to wait>
// Exit codes: 0 posted, 2 no such window in time, 3 the post failed, 64 bad usage.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/wide_win32.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: quit_poster.exe <title> <code> <seconds to wait>\n");
        return 64;
    }
    const std::wstring title = tirzel::platform::to_wide(argv[1]);
    const long code = std::strtol(argv[2], nullptr, 10);
    const ULONGLONG deadline = GetTickCount64() + ULONGLONG(std::strtoul(argv[3], nullptr, 10)) * 1000;
    HWND window = nullptr;
    while (GetTickCount64() < deadline) {
        window = FindWindowW(nullptr, title.c_str());
        if (window != nullptr && IsWindowVisible(window)) break;
        window = nullptr;
        Sleep(100);
    }
    if (window == nullptr) {
        std::fprintf(stderr, "poster: no window titled \"%s\" within %s s\n", argv[1], argv[3]);
        return 2;
    }
    const DWORD thread = GetWindowThreadProcessId(window, nullptr);
    if (!PostThreadMessageW(thread, WM_QUIT, WPARAM(code), 0)) {
        std::fprintf(stderr, "poster: PostThreadMessageW failed (%lu)\n", GetLastError());
        return 3;
    }
    return 0;
}
