// Test helper run under Wine beside the program: waits for a message box with the given title,
// prints its message text (UTF-8, no line break) on standard output, checks that it shows an
// icon and the single button OK, and presses OK.
// Usage: message_box_probe.exe <title> <seconds to wait>
// Exit codes: 0 box read and closed, 2 no box in time, 3 box not as expected (closed all the
// same), 4 the box did not close when OK was pressed, 64 bad usage.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/wide_win32.h"

namespace {

constexpr int MESSAGE_TEXT_ID = 0xFFFF;  // the static control that holds a message box's text

bool is_shown(HWND control) { return control != nullptr && IsWindowVisible(control); }

// The dialog is found by title while it may still be filling itself in; it is read once shown.
HWND wait_for_box(const std::wstring& title, ULONGLONG deadline) {
    while (GetTickCount64() < deadline) {
        const HWND box = FindWindowW(L"#32770", title.c_str());
        if (box != nullptr && IsWindowVisible(box)) return box;
        Sleep(100);
    }
    return nullptr;
}

std::wstring control_text(HWND box, int id) {
    const int length = GetWindowTextLengthW(GetDlgItem(box, id));
    std::wstring text(std::size_t(length) + 1, L'\0');
    const UINT copied = GetDlgItemTextW(box, id, text.data(), length + 1);
    text.resize(copied);
    return text;
}

// Sets *found for a visible icon control that holds an icon.
BOOL CALLBACK note_icon(HWND child, LPARAM found) {
    wchar_t class_name[16] = {};
    GetClassNameW(child, class_name, 16);
    const LONG_PTR style = GetWindowLongPtrW(child, GWL_STYLE);
    if (lstrcmpiW(class_name, L"Static") == 0 && (style & SS_TYPEMASK) == SS_ICON && IsWindowVisible(child) &&
        SendMessageW(child, STM_GETICON, 0, 0) != 0) {
        *reinterpret_cast<bool*>(found) = true;
    }
    return TRUE;
}

// MB_OK with an icon: OK is the only button shown. Which icon cannot be told from another
// process, since each process loads its own copy of the system icons.
bool is_ok_box_with_icon(HWND box) {
    bool has_icon = false;
    EnumChildWindows(box, &note_icon, reinterpret_cast<LPARAM>(&has_icon));
    if (!has_icon) std::fprintf(stderr, "probe: the box shows no icon\n");
    bool is_expected = has_icon;
    if (!is_shown(GetDlgItem(box, IDOK))) {
        std::fprintf(stderr, "probe: the box has no OK button\n");
        is_expected = false;
    }
    for (const int other : {IDCANCEL, IDABORT, IDRETRY, IDIGNORE, IDYES, IDNO, IDTRYAGAIN, IDCONTINUE}) {
        if (!is_shown(GetDlgItem(box, other))) continue;
        std::fprintf(stderr, "probe: the box shows button %d besides OK\n", other);
        is_expected = false;
    }
    return is_expected;
}

// The OK button's click notification, as the button itself sends it to the dialog.
bool press_ok(HWND box, ULONGLONG deadline) {
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
    while (GetTickCount64() < deadline) {
        if (!IsWindow(box)) return true;
        Sleep(100);
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: message_box_probe.exe <title> <seconds to wait>\n");
        return 64;
    }
    const std::wstring title = tirzel::platform::to_wide(argv[1]);
    const ULONGLONG deadline = GetTickCount64() + ULONGLONG(std::strtoul(argv[2], nullptr, 10)) * 1000;
    const HWND box = wait_for_box(title, deadline);
    if (box == nullptr) {
        std::fprintf(stderr, "probe: no message box titled \"%s\" within %s s\n", argv[1], argv[2]);
        return 2;
    }
    const std::string text = tirzel::platform::to_utf8(control_text(box, MESSAGE_TEXT_ID));
    _setmode(_fileno(stdout), _O_BINARY);  // the text exactly, without CR LF translation
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    const bool is_expected = is_ok_box_with_icon(box);
    if (!press_ok(box, GetTickCount64() + 10000)) {
        std::fprintf(stderr, "probe: the box was still open 10 s after OK was pressed\n");
        return 4;
    }
    return is_expected ? 0 : 3;
}
