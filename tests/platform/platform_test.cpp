// The platform layer against the live operating system, the same expectations on every build;
// what differs per system is in platform_posix_test.cpp and platform_win32_test.cpp.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <regex>

#include "platform/clock.h"
#include "platform/common.h"
#include "platform/child_process.h"
#include "support/test_env.h"

namespace tirzel::platform {
namespace {

using test::TempDir;

// The shape of every file-system failure text: the system's message without trailing white
// space, then the code.
void expect_os_error(const std::string& text, int code) {
    // The whole text must match: the message begins and ends with a visible character, then come
    // exactly one space and the code. "Access is denied. (os error 5)" passes; a line break left
    // before the parenthesis does not.
    EXPECT_TRUE(std::regex_match(text, std::regex(R"(\S(.*\S)? \(os error )" + std::to_string(code) + R"(\))")))
        << '"' << text << '"';
}

// The order in which a folder lists its entries is up to the file system, so listings of several
// names are sorted before they are compared. The order is by byte, which puts capitals before
// small letters.
std::vector<std::string> sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

// The separator argument is used only when one has to be added. A slash or a backslash at the end
// of the base counts as present whichever separator was asked for, and existing separators are
// neither converted nor merged. The function takes the separator as a parameter so that both
// systems' rules are tested on every build.
TEST(JoinPath, PutsOneSeparatorUnlessThereIsOne) {
    struct Case {
        const char* name;
        const char* base;
        const char* part;
        char separator;
        const char* expected;
    };
    const Case cases[] = {
        {"windows_plain", "C:\\ProgramData", "Tirzel", '\\', "C:\\ProgramData\\Tirzel"},
        {"windows_trailing_backslash", "C:\\ProgramData\\", "Tirzel", '\\', "C:\\ProgramData\\Tirzel"},
        {"windows_trailing_slash", "C:/ProgramData/", "Tirzel", '\\', "C:/ProgramData/Tirzel"},
        {"windows_empty_base", "", "Tirzel", '\\', "Tirzel"},
        {"windows_multi_part", "D:\\Apps", "Google\\Chrome\\Application\\chrome.exe", '\\',
         "D:\\Apps\\Google\\Chrome\\Application\\chrome.exe"},
        {"posix_plain", "/var/tmp", "Tirzel", '/', "/var/tmp/Tirzel"},
        {"posix_trailing_slash", "/var/tmp/", "Tirzel", '/', "/var/tmp/Tirzel"},
        {"posix_trailing_backslash", "odd\\", "Tirzel", '/', "odd\\Tirzel"},
        {"posix_empty_base", "", "Tirzel", '/', "Tirzel"},
        {"root", "/", "x", '/', "/x"},
        {"empty_part", "a", "", '/', "a/"},
        {"double_trailing_kept", "a//", "b", '/', "a//b"},
    };
    for (const Case& c : cases) EXPECT_EQ(join_path_with(c.base, c.part, c.separator), c.expected) << c.name;
}

// Separators at the end are skipped first, then the last name is dropped with the separators
// before it: "/var/tmp/Tirzel//" gives "/var/tmp". Each character of the second argument is a
// separator of its own, so with "/" alone a backslash belongs to the name. A folder directly below
// the root gives an empty string, the same answer as for a bare name, so callers can't tell the
// two apart.
TEST(ParentFolder, IsThePathUpToItsLastSeparator) {
    struct Case {
        const char* name;
        const char* path;
        const char* separators;
        const char* expected;
    };
    const Case cases[] = {
        {"windows", "C:\\ProgramData\\Tirzel", "\\/", "C:\\ProgramData"},
        {"windows_mixed", "C:/ProgramData\\Tirzel", "\\/", "C:/ProgramData"},
        {"windows_trailing", "C:\\ProgramData\\Tirzel\\", "\\/", "C:\\ProgramData"},
        {"posix", "/var/tmp/Tirzel", "/", "/var/tmp"},
        {"posix_trailing", "/var/tmp/Tirzel//", "/", "/var/tmp"},
        {"posix_backslash_is_a_name", "/var/odd\\Tirzel", "/", "/var"},
        {"relative", "a/b", "/", "a"},
        {"below_the_root", "/var", "/", ""},
        {"root", "/", "/", ""},
        {"bare_name", "Tirzel", "/", ""},
        {"empty", "", "/", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(parent_folder_with(c.path, c.separators), c.expected) << c.name;
}

// Trimming comes before the check for an empty message: "\r\n" is reduced to nothing and then
// reads "Unknown error". Only the end is trimmed, so double spaces inside the text survive.
TEST(OsErrorText, TrimsTrailingWhiteSpaceAndAddsTheCode) {
    struct Case {
        const char* name;
        const char* message;
        int code;
        const char* expected;
    };
    const Case cases[] = {
        {"crlf", "The system cannot find the file specified.\r\n", 2,
         "The system cannot find the file specified. (os error 2)"},
        {"spaces_and_tabs", "Access is denied. \t ", 5, "Access is denied. (os error 5)"},
        {"clean", "No such file or directory", 2, "No such file or directory (os error 2)"},
        {"inner_space_kept", "a  b\r\n", 7, "a  b (os error 7)"},
        {"empty", "", 1234, "Unknown error (os error 1234)"},
        {"only_white_space", "\r\n", 99, "Unknown error (os error 99)"},
        {"negative_code", "Failure\n", -5, "Failure (os error -5)"},
    };
    for (const Case& c : cases) EXPECT_EQ(format_os_error(c.message, c.code), c.expected) << c.name;
}

// Codes 2 and 5 have a message on every supported system, but the wording differs between them, so
// only the shape is compared.
TEST(OsErrorText, SystemTextHasTheAgreedShape) {
    expect_os_error(os_error_text(2), 2);
    expect_os_error(os_error_text(5), 5);
    // A code the system has no message for still reads as a sentence.
    expect_os_error(os_error_text(987654), 987654);
}

TEST(QuoteWindowsArg, QuotesOnlyWhatNeedsIt) {
    struct Case {
        const char* name;
        const char* arg;
        const char* expected;
    };
    const Case cases[] = {
        {"plain", "--after-update", "--after-update"},
        {"empty", "", "\"\""},
        {"space", "a b", "\"a b\""},
        {"tab", "a\tb", "\"a\tb\""},
        {"quote", "a\"b", "\"a\\\"b\""},
        {"backslash_without_quote_stays", "C:\\dir\\x", "C:\\dir\\x"},
        {"backslashes_before_quote_doubled", "a\\\"b", "\"a\\\\\\\"b\""},
        {"trailing_backslash_in_quotes_doubled", "C:\\my dir\\", "\"C:\\my dir\\\\\""},
        {"trailing_backslash_unquoted", "C:\\dir\\", "C:\\dir\\"},
        {"non_ascii", "caf\xC3\xA9", "caf\xC3\xA9"},
    };
    for (const Case& c : cases) EXPECT_EQ(quote_windows_arg(c.arg), c.expected) << c.name;
}

// The comparison is of whole strings over the entire list, the program's own entry at index 0
// included. A value, a trailing space or another case makes it a different argument.
TEST(HasSwitch, MatchesOnlyAWholeArgumentOfExactCase) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool expected;
    };
    const Case cases[] = {
        {"absent", {"Tirzel.exe"}, false},
        {"after_program", {"Tirzel.exe", "--after-update"}, true},
        {"later_position", {"Tirzel.exe", "x", "y", "--after-update"}, true},
        {"program_path_counts", {"--after-update"}, true},
        {"other_case", {"Tirzel.exe", "--After-Update"}, false},
        {"with_value", {"Tirzel.exe", "--after-update=1"}, false},
        {"with_space", {"Tirzel.exe", "--after-update "}, false},
        {"prefix_only", {"Tirzel.exe", "--after"}, false},
        {"no_args", {}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(has_switch(c.args, "--after-update"), c.expected) << c.name;
}

TEST(EnvVar, SetsReadsAndRemoves) {
    test::ScopedEnv env;
    const std::string name = "TIRZEL_TEST_ENV_VAR";
    // The value holds a three-byte character and a four-byte one. The latter lies outside the
    // basic plane and takes a surrogate pair in UTF-16, so it also exercises the conversion on
    // Windows.
    env.set(name, "C:\\Program Files \xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(env_var(name), "C:\\Program Files \xE2\x82\xAC\xF0\x9F\x98\x80");
    env.set(name, "");
    EXPECT_EQ(env_var(name), "") << "set but empty is not unset";
    env.set(name, std::nullopt);
    EXPECT_EQ(env_var(name), std::nullopt);
    EXPECT_EQ(env_var("TIRZEL_TEST_NEVER_SET_VAR"), std::nullopt);
}

// At 5000 characters the value is meant to outgrow a modest fixed buffer; a cut-off read would
// fail the comparison.
TEST(EnvVar, LongValueIsReadWhole) {
    test::ScopedEnv env;
    const std::string value(5000, 'x');
    env.set("TIRZEL_TEST_LONG_VAR", value);
    EXPECT_EQ(env_var("TIRZEL_TEST_LONG_VAR"), value);
}

// GoogleTest builds a new fixture object for each test, so every test starts in an empty folder of
// its own and may assert on the complete listing.
class FileOps : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return join_path(dir_.str(), name); }

    TempDir dir_;
};

TEST_F(FileOps, WritesAndReadsBytesExactly) {
    // The length is given explicitly because construction from the literal alone would stop at the
    // zero byte, after 15 characters. The line ends of both styles must come back untranslated,
    // and 0xFF shows that the content need not be UTF-8.
    const std::string bytes = std::string("line 1\r\nline 2\n\0\xFF\xC3\xA9", 18);
    ASSERT_TRUE(write_file(path("a.bin"), bytes).ok());
    const Result<std::string> read = read_file(path("a.bin"));
    ASSERT_TRUE(read.ok()) << read.error;
    EXPECT_EQ(read.value, bytes);

    ASSERT_TRUE(write_file(path("a.bin"), "short").ok());
    EXPECT_EQ(read_file(path("a.bin")).value, "short") << "an existing file is truncated";

    ASSERT_TRUE(write_file(path("empty"), "").ok());
    const Result<std::string> empty = read_file(path("empty"));
    EXPECT_TRUE(empty.ok());
    EXPECT_EQ(empty.value, "");
}

TEST_F(FileOps, LargeFileRoundTrips) {
    std::string bytes(3 * 1024 * 1024 + 17, '\0');
    // The pattern repeats every 251 bytes, a prime, so it does not line up with buffers whose size
    // is a power of two: a lost, repeated or swapped block changes the content. The 17 extra bytes
    // make the last block a partial one.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31 % 251);
    ASSERT_TRUE(write_file_atomic(path("big"), bytes).ok());
    EXPECT_EQ(read_file(path("big")).value, bytes);
}

// A missing file has code 2 both as an errno and as a Windows error, so one expectation serves
// every build. Deleting a file that is not there is a failure, not a silent success, and callers
// that don't mind have to ignore it themselves.
TEST_F(FileOps, MissingFileGivesTheSystemText) {
    const Result<std::string> read = read_file(path("missing.json"));
    ASSERT_FALSE(read.ok());
    expect_os_error(read.error, 2);

    const Status deleted = delete_file(path("missing.json"));
    ASSERT_FALSE(deleted.ok());
    expect_os_error(deleted.error, 2);

    const Status renamed = rename_replace(path("missing.json"), path("other.json"));
    ASSERT_FALSE(renamed.ok());
    expect_os_error(renamed.error, 2);
}

TEST_F(FileOps, CreatesFoldersWithTheirParents) {
    const std::string deep = join_path(join_path(join_path(dir_.str(), "a"), "b"), "c");
    ASSERT_TRUE(create_dirs(deep).ok());
    EXPECT_TRUE(path_exists(deep));
    EXPECT_TRUE(create_dirs(deep).ok()) << "an existing folder is success";
    EXPECT_TRUE(create_dirs(deep + "/").ok()) << "a trailing separator";
    EXPECT_TRUE(create_dirs(dir_.str()).ok());

    ASSERT_TRUE(write_file(path("file"), "x").ok());
    // Something already at the path is not enough for success: it has to be a folder, or callers
    // would go on to write below a plain file.
    const Status over_file = create_dirs(path("file"));
    EXPECT_FALSE(over_file.ok()) << "a file in place of the folder";
    EXPECT_FALSE(create_dirs(join_path(path("file"), "sub")).ok());
    EXPECT_FALSE(create_dirs("").ok());
}

TEST_F(FileOps, ListsEntriesButNotDotEntries) {
    ASSERT_TRUE(write_file(path("one.txt"), "1").ok());
    ASSERT_TRUE(write_file(path("caf\xC3\xA9 \xE2\x82\xAC.txt"), "2").ok());
    ASSERT_TRUE(create_dirs(path("Default")).ok());
    const Result<std::vector<std::string>> listed = list_dir(dir_.str());
    ASSERT_TRUE(listed.ok()) << listed.error;
    EXPECT_EQ(sorted(listed.value), (std::vector<std::string>{"Default", "caf\xC3\xA9 \xE2\x82\xAC.txt", "one.txt"}));

    const Result<std::vector<std::string>> empty = list_dir(path("Default"));
    ASSERT_TRUE(empty.ok()) << empty.error;
    EXPECT_TRUE(empty.value.empty());

    const Result<std::vector<std::string>> missing = list_dir(path("missing"));
    ASSERT_FALSE(missing.ok());
    // Only the suffix is checked, as the code for a missing folder may differ between systems; the
    // POSIX tests pin the exact text.
    EXPECT_NE(missing.error.find(" (os error "), std::string::npos) << missing.error;
    EXPECT_FALSE(list_dir(path("one.txt")).ok()) << "a file is not a folder";
}

TEST_F(FileOps, PathExistsForFilesAndFolders) {
    ASSERT_TRUE(write_file(path("\xE2\x82\xAC.txt"), "x").ok());
    ASSERT_TRUE(create_dirs(path("folder")).ok());
    EXPECT_TRUE(path_exists(path("\xE2\x82\xAC.txt")));
    EXPECT_TRUE(path_exists(path("folder")));
    EXPECT_FALSE(path_exists(path("missing")));
    // A missing parent folder also just means "no": the function returns a plain bool and has no
    // way to report an error.
    EXPECT_FALSE(path_exists(join_path(path("missing"), "deeper")));
}

TEST_F(FileOps, AtomicWriteReplacesAndLeavesNoTemporary) {
    ASSERT_TRUE(write_file(path("backup.json"), "old content that is longer").ok());
    ASSERT_TRUE(write_file_atomic(path("backup.json"), "new").ok());
    EXPECT_EQ(read_file(path("backup.json")).value, "new");
    ASSERT_TRUE(write_file_atomic(path("fresh.json"), "{}").ok());
    EXPECT_EQ(read_file(path("fresh.json")).value, "{}");
    // The complete listing is compared, so a temporary file left beside the targets under whatever
    // name would show up.
    EXPECT_EQ(sorted(list_dir(dir_.str()).value), (std::vector<std::string>{"backup.json", "fresh.json"}));
}

TEST_F(FileOps, FailedAtomicWriteKeepsTheTargetAndRemovesTheTemporary) {
    // A folder in place of the file: the final rename cannot happen.
    ASSERT_TRUE(create_dirs(path("backup.json")).ok());
    // The file inside proves that the failed write left the folder at the target path as it was,
    // rather than removing it to make room.
    ASSERT_TRUE(write_file(join_path(path("backup.json"), "inside"), "kept").ok());

    const Status st = write_file_atomic(path("backup.json"), "new");
    ASSERT_FALSE(st.ok());
    EXPECT_NE(st.error.find(" (os error "), std::string::npos) << st.error;
    EXPECT_EQ(read_file(join_path(path("backup.json"), "inside")).value, "kept");
    EXPECT_EQ(list_dir(dir_.str()).value, std::vector<std::string>{"backup.json"}) << "the temporary is gone";

    // Here the parent folder is missing, so no temporary can be created beside the target either.
    // The write does not create parents; callers need create_dirs first.
    const Status no_folder = write_file_atomic(join_path(path("missing"), "backup.json"), "new");
    EXPECT_FALSE(no_folder.ok());
}

// The steps are those of swapping a program file: the current one is moved aside, then the new one
// takes its name. The "stale" file occupies that name again so that the second rename has to
// replace something. In the end Tirzel.exe holds "downloaded" and Tirzel.old.exe still holds
// "running".
TEST_F(FileOps, RenameReplacesAnExistingTarget) {
    ASSERT_TRUE(write_file(path("Tirzel.exe"), "running").ok());
    ASSERT_TRUE(write_file(path("Tirzel.new.exe"), "downloaded").ok());
    ASSERT_TRUE(rename_replace(path("Tirzel.exe"), path("Tirzel.old.exe")).ok());
    ASSERT_TRUE(write_file(path("Tirzel.exe"), "stale").ok());
    const Status st = rename_replace(path("Tirzel.new.exe"), path("Tirzel.exe"));
    ASSERT_TRUE(st.ok()) << st.error;
    EXPECT_EQ(read_file(path("Tirzel.exe")).value, "downloaded");
    EXPECT_FALSE(path_exists(path("Tirzel.new.exe")));
    EXPECT_EQ(read_file(path("Tirzel.old.exe")).value, "running");
}

TEST_F(FileOps, DeletesAFile) {
    ASSERT_TRUE(write_file(path("Tirzel.old.exe"), "x").ok());
    ASSERT_TRUE(delete_file(path("Tirzel.old.exe")).ok());
    EXPECT_FALSE(path_exists(path("Tirzel.old.exe")));
}

TEST(Process, CurrentExePathIsThisTestProgram) {
    const Result<std::string> exe = current_exe_path();
    ASSERT_TRUE(exe.ok()) << exe.error;
    EXPECT_TRUE(path_exists(exe.value));
    // This ties the test to the name of the built program; renaming the build target means
    // changing it here and in the command-line test below.
    EXPECT_NE(exe.value.find("tirzel_platform_tests"), std::string::npos) << exe.value;
    const Result<std::string> bytes = read_file(exe.value);
    ASSERT_TRUE(bytes.ok()) << bytes.error;
    EXPECT_GT(bytes.value.size(), 1000u);
}

TEST(Process, CommandLineStartsWithTheProgram) {
    const std::vector<std::string> args = command_line_args();
    ASSERT_FALSE(args.empty());
    EXPECT_NE(args[0].find("tirzel_platform_tests"), std::string::npos) << args[0];
}

// Run in a child process by run_child: writes its own path, then the arguments it
// received, one per line, and last its process id. Skipped when run on its own.
TEST(StartProcessChild, WritesItsArguments) {
    // The variable both marks the process as a child and names the file for its report.
    const std::optional<std::string> out = env_var(CHILD_OUT_VAR);
    if (!out) GTEST_SKIP() << "only run as a child";
    const Result<std::string> exe = current_exe_path();
    // If the path can't be found, the error text takes its place on the first line, so the later
    // lines keep their positions and the parent's failure message shows the reason.
    std::string lines = (exe.ok() ? exe.value : exe.error) + "\n";
    // An argument containing a line break would spread over two lines and shift the rest, so tests
    // must not pass one.
    for (const std::string& arg : command_line_args()) lines += arg + "\n";
    // Written atomically, so a parent watching for the file never reads half a report.
    ASSERT_TRUE(write_file_atomic(*out, lines + test::pid_line() + "\n").ok());
}

TEST(Process, StartedProgramReceivesItsArguments) {
    // The list gathers what quoting can damage: a space, an empty argument, a quote, a final
    // backslash with and without a space in the argument, backslashes before a quote, and
    // non-ASCII text.
    const std::vector<std::string> args = {"--after-update", "two words", "", "q\"uote", "C:\\dir\\",
                                           "C:\\my dir\\", "a\\\\\"b", "caf\xC3\xA9"};
    const std::vector<std::string> lines = run_child(current_exe_path().value, args);
    // Eight arguments make eleven lines. The process id that the child writes last is not among
    // the lines run_child returns.
    ASSERT_EQ(lines.size(), args.size() + 3) << "path, program, filter, then the arguments";
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 3, lines.end()), args);
}

// The error has to come from start_process itself with the system's code; a child that starts and
// ends at once would look like success to the caller.
TEST(Process, StartingAMissingProgramFails) {
    const TempDir dir;
    const Status st = start_process(join_path(dir.str(), "missing.exe"), {"--after-update"});
    ASSERT_FALSE(st.ok());
    expect_os_error(st.error, 2);
}

TEST(Time, UnixTimeFollowsTheWallClock) {
    const auto expected = std::chrono::duration_cast<std::chrono::seconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
    const auto actual = static_cast<long long>(unix_time_seconds());
    // A minute of tolerance absorbs a slow machine or a small clock adjustment, while milliseconds
    // in place of seconds, or the 1601 epoch of Windows file times, would miss by far more.
    EXPECT_LE(std::llabs(actual - expected), 60);
}

TEST(Time, MonotonicClockNeverGoesBackAndCountsNanoseconds) {
    const Clock& clock = system_clock();
    Instant previous = clock.now();
    for (int i = 0; i < 10000; ++i) {
        const Instant now = clock.now();
        // Equal readings are allowed, since two calls may fall within one tick of the clock.
        ASSERT_GE(now, previous);
        previous = now;
    }
    const Instant before = clock.now();
    sleep_ms(30);
    const std::chrono::nanoseconds slept = elapsed_between(before, clock.now());
    // Scale, not speed: a unit mistake would be off by a factor of a thousand.
    EXPECT_GE(slept, std::chrono::milliseconds(25));
    // A value a thousand times too large would turn the 30 ms sleep into at least 30 s and fail
    // here; one a thousand times too small would read about 30 microseconds and fail the lower
    // bound. That bound is 25 ms, not 30, to leave room for coarse timers.
    EXPECT_LT(slept, std::chrono::seconds(30));
}

}  // namespace
}  // namespace tirzel::platform
