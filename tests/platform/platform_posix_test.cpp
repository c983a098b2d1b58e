// What the POSIX platform layer does differently: "/" paths, errno texts, byte names, the
// lock file that stands for the mutex, and children that are reaped.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "platform/app_info.h"
#include "platform/child_process.h"
#include "platform/platform.h"
#include "platform/single_instance.h"
#include "support/test_env.h"

namespace tirzel::platform {
namespace {

using test::TempDir;

// Joining accepts a backslash as an existing separator even here: `odd\` and `Tirzel` give
// `odd\Tirzel` with no slash added. An empty base gives the bare name, so a relative path never
// turns into one under the root.
TEST(PosixPlatform, JoinsWithSlashAndFallsBackToADevelopmentFolder) {
    EXPECT_EQ(join_path("/var/tmp", "Tirzel"), "/var/tmp/Tirzel");
    EXPECT_EQ(join_path("/var/tmp/", "Tirzel"), "/var/tmp/Tirzel");
    EXPECT_EQ(join_path("odd\\", "Tirzel"), "odd\\Tirzel");
    EXPECT_EQ(join_path("", "Tirzel"), "Tirzel");
    EXPECT_EQ(program_data_fallback(), "/var/tmp/tirzel-dev/ProgramData");
}

TEST(PosixPlatform, EnvVarThatIsNotUtf8CountsAsUnset) {
    test::ScopedEnv env;
    env.set("TIRZEL_TEST_BYTES", std::nullopt);  // restored afterwards
    ASSERT_EQ(setenv("TIRZEL_TEST_BYTES", "C:\\Program\xFF", 1), 0);
    EXPECT_EQ(env_var("TIRZEL_TEST_BYTES"), std::nullopt);
    // These three bytes have the lead and continuation pattern of UTF-8 but decode to U+D800, so a
    // check of the bit pattern alone would let them through. The valid two-byte letter that
    // follows shows that non-ASCII text as such is not refused.
    ASSERT_EQ(setenv("TIRZEL_TEST_BYTES", "\xED\xA0\x80", 1), 0);  // an encoded surrogate
    EXPECT_EQ(env_var("TIRZEL_TEST_BYTES"), std::nullopt);
    ASSERT_EQ(setenv("TIRZEL_TEST_BYTES", "caf\xC3\xA9", 1), 0);
    EXPECT_EQ(env_var("TIRZEL_TEST_BYTES"), "caf\xC3\xA9");
}

TEST(PosixPlatform, FailuresCarryTheErrnoText) {
    const TempDir dir;
    const std::string file = join_path(dir.str(), "file");
    const std::string missing = join_path(join_path(dir.str(), "missing"), "backup.json");
    ASSERT_TRUE(write_file(file, "x").ok());

    // Each operation is held as a function and runs only in the loop below, so a mismatch is
    // reported under its own case name. The lambdas capture the local paths by reference and must
    // not outlive this test.
    struct Case {
        const char* name;
        std::function<std::string()> run;
        const char* expected;
    };
    // The expected strings are exact, so they depend on Linux errno numbers and on the C library's
    // untranslated messages.
    const Case cases[] = {
        {"read_in_missing_folder", [&] { return read_file(missing).error; }, "No such file or directory (os error 2)"},
        {"write_in_missing_folder", [&] { return write_file(missing, "x").error; },
         "No such file or directory (os error 2)"},
        {"atomic_in_missing_folder", [&] { return write_file_atomic(missing, "x").error; },
         "No such file or directory (os error 2)"},
        {"read_a_folder", [&] { return read_file(dir.str()).error; }, "Is a directory (os error 21)"},
        {"write_a_folder", [&] { return write_file(dir.str(), "x").error; }, "Is a directory (os error 21)"},
        {"folder_over_file", [&] { return create_dirs(file).error; }, "File exists (os error 17)"},
        {"folder_under_file", [&] { return create_dirs(join_path(file, "sub")).error; },
         "Not a directory (os error 20)"},
        {"list_a_file", [&] { return list_dir(file).error; }, "Not a directory (os error 20)"},
        {"list_missing", [&] { return list_dir(join_path(dir.str(), "missing")).error; },
         "No such file or directory (os error 2)"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.run(), c.expected) << c.name;
}

// The byte 0xFF occurs nowhere in valid UTF-8. File names have to pass through as raw bytes,
// unlike environment values, because a replaced byte would give a name that no longer opens the
// entry it was listed from.
TEST(PosixPlatform, NamesThatAreNotUtf8StayUsable) {
    const TempDir dir;
    const std::string name = "profile\xFF";
    ASSERT_TRUE(create_dirs(join_path(dir.str(), name)).ok());
    const Result<std::vector<std::string>> listed = list_dir(dir.str());
    ASSERT_TRUE(listed.ok()) << listed.error;
    ASSERT_EQ(listed.value, std::vector<std::string>{name});
    EXPECT_TRUE(path_exists(join_path(dir.str(), listed.value[0])));
}

TEST(PosixPlatform, ArgumentsThatAreNotUtf8AreReplaced) {
    const std::vector<std::string> lines = run_child(current_exe_path().value, {"--after\xFF"});
    // The four lines are the child's own path, the program, the test filter and the one argument.
    // The bad byte arrives as U+FFFD, which is EF BF BD in UTF-8.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[3], "--after\xEF\xBF\xBD");
}

// The path of an executable in a deep folder does not fit the first buffer. (Windows cannot
// start a program that deep, so this runs on POSIX only.)
TEST(PosixPlatform, CurrentExePathOfADeeplyPlacedProgram) {
    const TempDir dir;
    std::string deep = dir.str();
    for (int i = 0; i < 9; ++i) deep = join_path(deep, std::string(60, static_cast<char>('a' + i)));
    ASSERT_TRUE(create_dirs(deep).ok());
    const std::string copy = join_path(deep, "tirzel_platform_tests_copy");
    std::error_code error;
    std::filesystem::copy_file(current_exe_path().value, copy, error);
    ASSERT_FALSE(error) << error.message();
    // Nine folders of 60 letters with their slashes make 549 bytes, and the file name with its
    // slash adds 27. The temporary folder's own path must therefore be longer than 24 bytes for
    // this to hold.
    ASSERT_GT(copy.size(), 600u);

    const std::vector<std::string> lines = run_child(copy, {});
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], copy);
}

// The processes whose parent is this one, zombies included.
int count_children() {
    int count = 0;
    DIR* proc = opendir("/proc");
    // With -1 the waiting loop stops at once and the callers' comparison with 0 fails, so an
    // unreadable /proc is not mistaken for having no children.
    if (proc == nullptr) return -1;
    while (const dirent* entry = readdir(proc)) {
        const Result<std::string> stat = read_file(std::string("/proc/") + entry->d_name + "/stat");
        // Entries that are not processes have no such file, and a process may end between the
        // listing and the read; both are skipped.
        if (!stat.ok()) continue;
        // "pid (comm) state ppid ...": the command may hold spaces and parentheses.
        const std::size_t close = stat.value.rfind(')');
        // The "." entry leads to /proc/stat, the system-wide statistics, which has no parenthesis.
        if (close == std::string::npos) continue;
        // From the last parenthesis, +1 is a space, +2 the one-letter state, +3 a space and +4 the
        // parent's id. In "12 (a) b) S 7" that lands on the 7, where searching for the first
        // parenthesis would not.
        const int ppid = std::atoi(stat.value.c_str() + close + 4);
        if (ppid == getpid()) ++count;
    }
    closedir(proc);
    return count;
}

// Waits up to `seconds` for every child of this process to be gone; returns how many remain.
int wait_for_no_children(int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (count_children() > 0 && std::chrono::steady_clock::now() < deadline) sleep_ms(10);
    return count_children();
}

TEST(PosixPlatform, StartedProcessIsReapedWithoutBeingWaitedFor) {
    ASSERT_EQ(wait_for_no_children(20), 0) << "children of earlier tests";
    ASSERT_TRUE(start_process("/bin/true", {}).ok());
    // An ended child keeps its /proc entry and its parent id until it is waited for, so the count
    // reaches 0 only once it has been reaped.
    EXPECT_EQ(wait_for_no_children(20), 0) << "the ended child stays a zombie";
}

TEST(PosixInstance, LockFileLivesInTheRuntimeFolder) {
    // Declared before the environment guard and so destroyed after it: the variable is restored
    // before the folder it points to goes away.
    const TempDir runtime;
    test::ScopedEnv env;
    env.set("XDG_RUNTIME_DIR", runtime.str());
    const std::unique_ptr<InstanceApi> api = make_system_instance_api();

    const MutexAttempt held = api->create_mutex(SINGLE_INSTANCE_MUTEX);
    ASSERT_EQ(held.outcome, MutexOutcome::created);
    EXPECT_TRUE(path_exists(join_path(runtime.str(), "TirzelSingleInstance.lock")));
    // A process started by this one (the restart) must not inherit the lock.
    EXPECT_NE(fcntl(static_cast<int>(held.handle), F_GETFD) & FD_CLOEXEC, 0);
    api->close(held.handle);
}

TEST(PosixInstance, WithoutRuntimeFolderTheLockIsPerUserInTmp) {
    test::ScopedEnv env;
    env.set("XDG_RUNTIME_DIR", std::nullopt);
    const std::unique_ptr<InstanceApi> api = make_system_instance_api();
    const std::string name = "Local\\TirzelTest " + std::to_string(getpid()) + "/x";
    // The "Local\" prefix is dropped, and the space and the slash each become an underscore. For
    // process 42 and user 1000 the file is /tmp/TirzelTest_42_x-1000.lock.
    const std::string expected = "/tmp/TirzelTest_" + std::to_string(getpid()) + "_x-" + std::to_string(getuid()) + ".lock";

    const MutexAttempt held = api->create_mutex(name);
    ASSERT_EQ(held.outcome, MutexOutcome::created);
    EXPECT_TRUE(path_exists(expected)) << expected;
    // Both attempts come from one process, so the lock has to conflict between two opens of the
    // file. Classic fcntl record locks would not do, since a process never conflicts with its own.
    const MutexAttempt second = api->create_mutex(name);
    EXPECT_EQ(second.outcome, MutexOutcome::already_exists);
    api->close(second.handle);
    api->close(held.handle);
    // Closing releases the lock but leaves the file behind, so the test removes it from the shared
    // folder itself.
    EXPECT_TRUE(delete_file(expected).ok());
}

}  // namespace
}  // namespace tirzel::platform
