// What the Windows platform layer does differently: backslash paths, Win32 error codes, wide
// environment strings, command-line quoting, and raising the first instance's window.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <cwctype>
#include <functional>

#include "platform/common.h"
#include "platform/handles_win32.h"
#include "platform/platform.h"
#include "platform/single_instance.h"
#include "platform/wide_win32.h"
#include "support/test_env.h"

namespace tirzel::platform {
namespace {

using test::TempDir;

// join_path adds a backslash only when the folder does not already end in a separator, and a
// trailing forward slash counts as one. Separators already in the text are kept as they are. An
// empty folder gives the bare name, so no path starting at the drive's root appears by accident.
TEST(Win32Platform, JoinsWithBackslashAndFallsBackToProgramData) {
    EXPECT_EQ(join_path("C:\\ProgramData", "Tirzel"), "C:\\ProgramData\\Tirzel");
    EXPECT_EQ(join_path("C:\\ProgramData\\", "Tirzel"), "C:\\ProgramData\\Tirzel");
    EXPECT_EQ(join_path("C:/ProgramData/", "Tirzel"), "C:/ProgramData/Tirzel");
    EXPECT_EQ(join_path("", "Tirzel"), "Tirzel");
    EXPECT_EQ(program_data_fallback(), "C:\\ProgramData");
}

TEST(Win32Platform, EnvVarWithALoneSurrogateCountsAsUnset) {
    test::ScopedEnv env;
    // Going through ScopedEnv first puts the variable under its care, because the direct
    // SetEnvironmentVariableW calls below bypass it.
    env.set("TIRZEL_TEST_WIDE", std::nullopt);  // restored afterwards
    // The hex escape ends at the x, which is no hex digit, so the value holds the high surrogate
    // D800 followed by a letter instead of its low half. Such text has no UTF-8 form, and env_var
    // reports no value for it.
    ASSERT_TRUE(SetEnvironmentVariableW(L"TIRZEL_TEST_WIDE", L"C:\\Data\xD800x"));
    EXPECT_EQ(env_var("TIRZEL_TEST_WIDE"), std::nullopt);
    ASSERT_TRUE(SetEnvironmentVariableW(L"TIRZEL_TEST_WIDE", L"\xDC00"));
    EXPECT_EQ(env_var("TIRZEL_TEST_WIDE"), std::nullopt);
    // Well-formed text still converts: E9 becomes the two bytes C3 A9, and the pair D83D DE00
    // becomes the four bytes F0 9F 98 80.
    ASSERT_TRUE(SetEnvironmentVariableW(L"TIRZEL_TEST_WIDE", L"caf\x00E9 \xD83D\xDE00"));
    EXPECT_EQ(env_var("TIRZEL_TEST_WIDE"), "caf\xC3\xA9 \xF0\x9F\x98\x80");
}

TEST(Win32Platform, EnvVarReadsTheWin32Block) {
    test::ScopedEnv env;
    env.set("TIRZEL_TEST_WIDE", "x");
    wchar_t value[16] = {};
    // With enough room, GetEnvironmentVariableW returns the length without the NUL, hence 1 for
    // "x".
    ASSERT_EQ(GetEnvironmentVariableW(L"TIRZEL_TEST_WIDE", value, 16), 1u);
    EXPECT_EQ(std::wstring(value), L"x");
}

TEST(Win32Platform, FailuresCarryTheWin32Code) {
    const TempDir dir;
    const std::string file = join_path(dir.str(), "file");
    const std::string missing_folder = join_path(join_path(dir.str(), "missing"), "backup.json");
    ASSERT_TRUE(write_file(file, "x").ok());

    // Each run returns only the error text of one failing call. The lambdas capture the paths by
    // reference, so they must run while this test's locals live.
    struct Case {
        const char* name;
        std::function<std::string()> run;
        int expected_code;
    };
    const Case cases[] = {
        {"read_missing_file", [&] { return read_file(join_path(dir.str(), "missing.json")).error; },
         ERROR_FILE_NOT_FOUND},
        {"read_in_missing_folder", [&] { return read_file(missing_folder).error; }, ERROR_PATH_NOT_FOUND},
        {"write_in_missing_folder", [&] { return write_file(missing_folder, "x").error; }, ERROR_PATH_NOT_FOUND},
        {"atomic_in_missing_folder", [&] { return write_file_atomic(missing_folder, "x").error; },
         ERROR_PATH_NOT_FOUND},
        {"read_a_folder", [&] { return read_file(dir.str()).error; }, ERROR_ACCESS_DENIED},
        {"folder_over_file", [&] { return create_dirs(file).error; }, ERROR_ALREADY_EXISTS},
        {"list_missing", [&] { return list_dir(join_path(dir.str(), "missing")).error; }, ERROR_PATH_NOT_FOUND},
    };
    for (const Case& c : cases) {
        const std::string text = c.run();
        // For a missing file, whose Win32 code is 2, the text must end in " (os error 2)".
        const std::string suffix = " (os error " + std::to_string(c.expected_code) + ")";
        // Strictly longer means that some message stands before the suffix. The check also keeps
        // the subtraction in the next line from wrapping below zero.
        ASSERT_GT(text.size(), suffix.size()) << c.name << ": " << text;
        EXPECT_EQ(text.substr(text.size() - suffix.size()), suffix) << c.name << ": " << text;
        EXPECT_EQ(text, os_error_text(c.expected_code)) << c.name;
    }
}

TEST(Win32Platform, ErrorTextIsTheSystemMessageWithoutItsLineBreak) {
    wchar_t buffer[512] = {};
    // The expected text comes from the system itself, so the test holds in any display language.
    // IGNORE_INSERTS leaves placeholders such as %1 in the message alone, as no arguments are
    // passed for them.
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                        ERROR_ACCESS_DENIED, 0, buffer, 512, nullptr);
    ASSERT_GT(length, 0u);
    std::wstring message(buffer, length);
    // Without white space at the end, the trimming below would have nothing to remove and the test
    // would prove nothing.
    ASSERT_TRUE(message.back() == L'\n' || message.back() == L' ') << "the system's text ends in white space";
    while (!message.empty() && iswspace(message.back())) message.pop_back();
    EXPECT_EQ(os_error_text(ERROR_ACCESS_DENIED), to_utf8(message) + " (os error 5)");
}

// Every argument must come back unchanged from the parser that Windows programs use.
TEST(Win32Platform, QuotedArgumentsRoundTripThroughCommandLineToArgvW) {
    // Backslashes are special to the parser only in front of a double quote, so the list has runs
    // of them before a quote, at the end of an argument and elsewhere. The empty argument and the
    // blank ones would vanish without quotes.
    const std::vector<std::string> args = {
        "--after-update", "", " ", "\t", "a b", "a\"b", "\"", "\"\"", "\\", "\\\\", "\\\"", "a\\\\\"b",
        "C:\\dir\\", "C:\\my dir\\", "\\\\server\\share\\", "x\"y z\\\\", "a\"\"b", "caf\xC3\xA9 \xF0\x9F\x98\x80",
        "chrome://policy", "trailing space "};
    // The parser reads the program name by a simpler rule, from quote to quote with no escapes, so
    // it is written out here instead of going through quote_windows_arg.
    std::string command_line = "\"C:\\Program Files\\Tirzel\\Tirzel.exe\"";
    for (const std::string& arg : args) {
        command_line += ' ';
        command_line += quote_windows_arg(arg);
    }

    int count = 0;
    // CommandLineToArgvW returns the pointers and their strings in one block that the caller
    // frees, so the owner has to live until the last comparison.
    const UniqueLocal<wchar_t**> argv(CommandLineToArgvW(to_wide(command_line).c_str(), &count));
    ASSERT_TRUE(argv);
    // The program name accounts for the extra one. A wrong count must stop the test here, because
    // the loop would otherwise read past the end of argv.
    ASSERT_EQ(count, static_cast<int>(args.size()) + 1) << command_line;
    EXPECT_EQ(to_utf8(argv.get()[0]), "C:\\Program Files\\Tirzel\\Tirzel.exe");
    for (std::size_t i = 0; i < args.size(); ++i) {
        EXPECT_EQ(to_utf8(argv.get()[i + 1]), args[i]) << "argument " << i << " in " << command_line;
    }
}

TEST(Win32Platform, ExePathIsAnAbsoluteWindowsPath) {
    const Result<std::string> exe = current_exe_path();
    ASSERT_TRUE(exe.ok()) << exe.error;
    // At least four characters are needed for both substr calls below, the second of which starts
    // at size minus 4.
    ASSERT_GT(exe.value.size(), 3u);
    EXPECT_EQ(exe.value.substr(1, 2), ":\\") << exe.value;
    EXPECT_EQ(exe.value.substr(exe.value.size() - 4), ".exe");
}

// A minimised window titled like the first instance is restored by a second instance.
TEST(Win32Instance, RaisesAndRestoresTheWindowWithTheTitle) {
    // The process id keeps the title apart from that of another test process running at the same
    // time, whose window might be raised instead.
    const std::wstring title = L"Tirzel raise test " + std::to_wstring(GetCurrentProcessId());
    // STATIC is a window class the system provides, so the test needs no class registration or
    // window procedure of its own.
    const HWND window = CreateWindowExW(0, L"STATIC", title.c_str(), WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                                        nullptr, GetModuleHandleW(nullptr), nullptr);
    if (window == nullptr) GTEST_SKIP() << "no window station: " << os_error_text(static_cast<int>(GetLastError()));
    ShowWindow(window, SW_MINIMIZE);
    // This has to hold first, or the check after raise_window would pass without anything having
    // been restored.
    ASSERT_TRUE(IsIconic(window));

    make_system_instance_api()->raise_window(to_utf8(title));
    EXPECT_FALSE(IsIconic(window));
    EXPECT_TRUE(IsWindowVisible(window));
    DestroyWindow(window);
}

}  // namespace
}  // namespace tirzel::platform
