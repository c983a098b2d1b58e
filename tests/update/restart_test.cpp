/*
 * Checks the steps after an update: naming the files beside the program, restarting it, and
 * removing the old executable. The restart and the clean-up reach the system only through the
 * functions in ExeOps, so FakeSystem can record each call and choose its outcome. Two further
 * tests use real resources: one deletes a real file, the other restarts a helper program and reads
 * the arguments it received. The recorded calls are compared in order where the order matters.
 */
#include "update/restart.h"

#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/process_end.h"
#include "support/test_env.h"

namespace tirzel {
namespace {

TEST(Restart, NeighbourPaths) {
    struct Case { const char* name; const char* exe; const char* old_file; const char* new_file; };
    // The extension is what follows the last dot of the file name, and it is replaced by .old.exe
    // or .new.exe: my.tool.exe gives my.tool.old.exe. A dot in a folder or at the start of the
    // name does not count. Both slashes separate folders on every platform, and the ending is
    // lower case even after ".EXE".
    const Case cases[] = {
        {"plain", "C:\\Apps\\Tirzel.exe", "C:\\Apps\\Tirzel.old.exe", "C:\\Apps\\Tirzel.new.exe"},
        {"two_dots", "C:\\Apps\\my.tool.exe", "C:\\Apps\\my.tool.old.exe", "C:\\Apps\\my.tool.new.exe"},
        {"no_extension", "/opt/tirzel/Tirzel", "/opt/tirzel/Tirzel.old.exe", "/opt/tirzel/Tirzel.new.exe"},
        {"dot_only_in_folder", "C:\\my.apps\\Tirzel", "C:\\my.apps\\Tirzel.old.exe", "C:\\my.apps\\Tirzel.new.exe"},
        {"dot_only_in_folder_slash", "/my.apps/Tirzel", "/my.apps/Tirzel.old.exe", "/my.apps/Tirzel.new.exe"},
        {"leading_dot_is_no_extension", "/x/.tirzel", "/x/.tirzel.old.exe", "/x/.tirzel.new.exe"},
        {"trailing_dot", "/x/Tirzel.", "/x/Tirzel.old.exe", "/x/Tirzel.new.exe"},
        {"mixed_separators", "C:/a\\b.c/Tirzel.EXE", "C:/a\\b.c/Tirzel.old.exe", "C:/a\\b.c/Tirzel.new.exe"},
        {"bare_name", "Tirzel.exe", "Tirzel.old.exe", "Tirzel.new.exe"},
        {"non_ascii", "/x/T\u00efrzel.exe", "/x/T\u00efrzel.old.exe", "/x/T\u00efrzel.new.exe"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(old_exe_path(c.exe), c.old_file) << c.name;
        EXPECT_EQ(new_exe_path(c.exe), c.new_file) << c.name;
    }
}

// Records what the restart and the clean-up ask of the system.
struct FakeSystem {
    Result<std::string> exe = std::string("C:\\Apps\\Tirzel.exe");
    Status start_result;
    // A value of 0 or more is the number of failures before a deletion succeeds.
    int deletions_until_success = -1;  // -1: every deletion fails
    bool exists = true;

    std::vector<std::string> calls;
    std::vector<int> sleeps;

    // The functions capture this object by pointer, so it must outlive them and stay where it is.
    // The recorded exit returns to its caller, which a real one would not, so the test can go on
    // to inspect the calls.
    ExeOps ops() {
        return {
            .exe_path = [this] { calls.push_back("exe_path"); return exe; },
            .start_process = [this](const std::string& program, const std::vector<std::string>& args) {
                std::string call = "start " + program;
                // Brackets around each argument keep one argument with a space apart from two
                // arguments.
                for (const std::string& a : args) call += " [" + a + "]";
                calls.push_back(call);
                return start_result;
            },
            .exit_process = [this](int code) { calls.push_back("exit " + std::to_string(code)); },
            .path_exists = [this](const std::string& path) { calls.push_back("exists " + path); return exists; },
            .delete_file = [this](const std::string& path) {
                calls.push_back("delete " + path);
                // With 2 the first two calls fail and count down to 0, and the third succeeds.
                // Clearing exists then makes a later query agree with the deletion.
                if (deletions_until_success == 0) { exists = false; return Status{}; }
                if (deletions_until_success > 0) --deletions_until_success;
                return Status{Failure{"Access is denied. (os error 5)"}};
            },
            .sleep_ms = [this](int ms) { sleeps.push_back(ms); },
        };
    }
};

TEST(Restart, StartsWithTheOneArgumentAndExitsZeroWhatever) {
    struct Case { const char* name; Result<std::string> exe; Status start; std::vector<std::string> calls; };
    // The exit code is 0 even if the start fails. Without a path there is nothing to start, but
    // the process still ends.
    const Case cases[] = {
        {"started", std::string("C:\\Apps\\Tirzel.exe"), Status{},
         {"exe_path", "start C:\\Apps\\Tirzel.exe [--after-update]", "exit 0"}},
        {"start_fails", std::string("C:\\Apps\\Tirzel.exe"), Status{Failure{"Access is denied. (os error 5)"}},
         {"exe_path", "start C:\\Apps\\Tirzel.exe [--after-update]", "exit 0"}},
        {"no_path", Result<std::string>(Failure{"The handle is invalid. (os error 6)"}), Status{},
         {"exe_path", "exit 0"}},
    };
    for (const Case& c : cases) {
        FakeSystem system;
        system.exe = c.exe;
        system.start_result = c.start;
        restart_after_update(system.ops());
        EXPECT_EQ(system.calls, c.calls) << c.name;
    }
}

TEST(Cleanup, EndsAsSoonAsTheOldFileIsGone) {
    const std::string old_file = "C:\\Apps\\Tirzel.old.exe";
    struct Case { const char* name; bool exists; int failures; std::size_t deletions; std::size_t sleeps; };
    // Each round asks whether the file exists, tries to delete it, and pauses only after a
    // failure. Two failures thus give three deletions and two pauses. A locked file gets 20 rounds
    // with a pause after each, 20 times 250 ms or five seconds in all, before it is left behind.
    const Case cases[] = {
        {"absent_one_query_no_sleep", false, 0, 0, 0},
        {"deleted_at_once", true, 0, 1, 0},
        {"deleted_on_third", true, 2, 3, 2},
        {"locked_gives_up_after_20", true, -1, 20, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSystem system;
        system.exists = c.exists;
        system.deletions_until_success = c.failures;
        remove_old_exe(system.ops());
        const auto count = [&](const std::string& call) {
            return static_cast<std::size_t>(std::count(system.calls.begin(), system.calls.end(), call));
        };
        EXPECT_EQ(count("delete " + old_file), c.deletions);
        // A query precedes each deletion and none follows a successful one, so the counts are
        // equal. An absent file still costs one query, hence the minimum of 1.
        EXPECT_EQ(count("exists " + old_file), std::max<std::size_t>(c.deletions, 1));
        EXPECT_EQ(system.sleeps, std::vector<int>(c.sleeps, 250));
    }
}

TEST(Cleanup, NoExePathNoWork) {
    FakeSystem system;
    system.exe = Failure{"The handle is invalid. (os error 6)"};
    remove_old_exe(system.ops());
    // The old file's name is derived from the program's path, so without it nothing may be queried
    // or deleted.
    EXPECT_EQ(system.calls, std::vector<std::string>{"exe_path"});
}

TEST(Cleanup, RemovesARealOldFile) {
    test::TempDir dir;
    const std::string exe = (dir / "Tirzel.exe").string();
    test::write_text(exe, "new");
    test::write_text(dir / "Tirzel.old.exe", "old");
    std::vector<int> sleeps;
    ExeOps ops;  // the real file system, a recorded pause
    // Points the clean-up at the temporary folder; otherwise it would look beside the test
    // executable itself.
    ops.exe_path = [&] { return Result<std::string>(exe); };
    ops.sleep_ms = [&](int ms) { sleeps.push_back(ms); };
    remove_old_exe(ops);
    EXPECT_FALSE(std::filesystem::exists(dir / "Tirzel.old.exe"));
    EXPECT_EQ(test::read_text(exe), "new");
    EXPECT_TRUE(sleeps.empty());
}

// The probe sits beside this executable; restarted, it writes the arguments it received.
TEST(Restart, RestartedProgramReceivesOnlyAfterUpdate) {
    const Result<std::string> self = platform::current_exe_path();
    ASSERT_TRUE(self.ok()) << self.error;
    // Takes the extension from this executable, so the name fits platforms with and without
    // ".exe".
    const std::filesystem::path probe =
        std::filesystem::path(self.value).parent_path() /
        (std::string("tirzel_restart_probe") + std::filesystem::path(self.value).extension().string());
    ASSERT_TRUE(std::filesystem::exists(probe)) << probe;
    ASSERT_EQ(probe.string().find(' '), std::string::npos) << "the command below is not quoted";

    test::TempDir dir;
    const std::filesystem::path out = dir / "args.txt";
    test::ScopedEnv env;
    // Both probes inherit this variable, the second through the first, and the first ends without
    // using it.
    env.set("TIRZEL_PROBE_OUT", out.string());
    // The first probe restarts itself and must end with code 0; the test waits for the second.
    EXPECT_EQ(std::system((probe.string() + " restart").c_str()), 0);
    // The second probe is not a child of this test, so its end cannot be awaited directly. It
    // writes its process id as the last line, by which the helper can tell when it has ended, and
    // the folder must not be removed before that.
    const std::optional<std::vector<std::string>> written =
        test::lines_once_writer_ended(out, std::chrono::seconds(60));
    ASSERT_TRUE(written.has_value()) << "the restarted probe wrote nothing";
    // "restart" must not be passed on, or the new process would restart itself again without end.
    EXPECT_EQ(*written, std::vector<std::string>{"--after-update"});
}

}  // namespace
}  // namespace tirzel
