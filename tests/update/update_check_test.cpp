/*
 * Drives the update check against the scripted HTTPS server and tests its parts, the file name
 * rule, the download check and the exchange of files, on their own. The fixture seeds a temporary
 * folder with an executable and two leftovers, points a check at it, and records a copy of the
 * shared state at each repaint request. The copies, turned into text, are compared with the
 * expected sequence, and then the folder is compared with the expected files. The starting state
 * `Checking` is missing from those sequences because nothing asks for a repaint while it holds.
 */
#include "update/update_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_faults.h"
#include "platform/platform.h"
#include "support/test_env.h"
#include "update/restart.h"
#include "update/test_server.h"

namespace tirzel {
namespace {

using test::escape_regex;

// Takes a copy of the shared state at every repaint request, as the page would draw it.
struct RecordingRepainter : Repainter {
    // Not owned, and null until the test sets it: it must point at a live state before the first
    // repaint request, which reads through it without a check.
    const SharedUpdateState* state = nullptr;
    std::vector<UpdateState> seen;
    // Copies at the moment of the call, so the check has to store a state before it asks for the
    // repaint; in the other order each copy would show the state before. The vector has no lock,
    // so read it only when the check has returned or its thread is joined.
    void request_repaint() override { seen.push_back(state->copy()); }
    // Delayed requests leave no copy, so they do not show up in the expected sequences.
    void request_repaint_after(std::chrono::nanoseconds) override {}
};

// Text lets whole sequences be compared with one EXPECT_EQ, and a failed test prints them
// readably.
std::string describe(const UpdateState& state) {
    // One overload for each alternative and no catch-all: a new alternative in the variant stops
    // this from compiling until it gets a text here.
    struct Visitor {
        std::string operator()(const UpdateState::Checking&) const { return "Checking"; }
        std::string operator()(const UpdateState::UpToDate&) const { return "UpToDate"; }
        std::string operator()(const UpdateState::Downloading& s) const { return "Downloading(" + s.version + ")"; }
        std::string operator()(const UpdateState::Installed& s) const { return "Installed(" + s.version + ")"; }
        std::string operator()(const UpdateState::Failed& s) const { return "Failed(" + s.message + ")"; }
        std::string operator()(const UpdateState::Off&) const { return "Off"; }
    };
    return std::visit(Visitor{}, state.value);
}

// Plain text will do, since the tests recognise the replaced program only by its content, whatever
// name it ends up under.
const std::string RUNNING_EXE = "the running program";

// Which agent a check uses: the one that trusts the test server, the same with a deadline much
// shorter than the server's trickles, or the production one with the compiled-in roots.
enum class Agent { test_roots, short_deadline, compiled_in_roots };

// A running executable in a temporary folder, with the neighbours an earlier update and an
// earlier failed run may have left, and a check pointed at it.
class UpdateCheckTest : public ::testing::Test {
protected:
    using Files = std::map<std::string, std::string>;  // file name -> content

    test::TestServer server = test::test_server();
    test::TempDir dir;
    // Built from `dir`, so it must stay declared after it: members are initialised in the order of
    // declaration.
    std::string exe = (dir / "Tirzel.exe").string();
    // Not reset between the scenarios of a loop: the second one starts from the result of the
    // first, and only the recorded copies are cleared.
    SharedUpdateState state{UpdateState{UpdateState::Checking{}}};
    RecordingRepainter repainter;

    // Also the expected listing of exe_untouched(), so a file added here is automatically required
    // to survive every failed check.
    const Files seeded = {
        {"Tirzel.exe", RUNNING_EXE},
        {"Tirzel.old.exe", "the version before, still locked at the last start"},
        {"Tirzel.new.exe", "left by a failed exchange"},
    };

    void SetUp() override {
        for (const auto& [name, content] : seeded) test::write_text(dir / name, content);
        repainter.state = &state;
    }
    // `short_deadline` shortens only the request timeout and keeps the long connect timeout.
    // `compiled_in_roots` drops all of the server's options, the test root and both long
    // deadlines, so the defaults of AgentOptions apply.
    AgentOptions agent(Agent kind) const {
        AgentOptions options = server.agent_options();
        if (kind == Agent::short_deadline) options.request_timeout = test::SHORT_DEADLINE;
        if (kind == Agent::compiled_in_roots) options = {};
        return options;
    }
    // The `exe_path` callback captures the fixture, so a check using this configuration must end
    // before the test does.
    UpdateConfig config(const std::string& base, Agent kind = Agent::test_roots) const {
        return {.base_url = base, .exe_path = [this] { return Result<std::string>(exe); }, .agent = agent(kind)};
    }
    // Runs one check and returns the states seen at each repaint, the last one the result.
    std::vector<std::string> run(const std::string& base, Agent kind = Agent::test_roots) {
        // Adds to the copies already recorded; a test that calls this more than once clears
        // `repainter.seen` in between.
        run_update_check(state, repainter, config(base, kind));
        std::vector<std::string> seen;
        for (const UpdateState& s : repainter.seen) seen.push_back(describe(s));
        return seen;
    }
    // Lists whatever is in the folder, so a stray file left by a check makes the comparison fail
    // just as a missing or changed one does.
    Files files() const {
        Files found;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            found[entry.path().filename().string()] = test::read_text(entry.path());
        }
        return found;
    }
    // Names, sizes and digests only: the contents run to megabytes.
    ::testing::AssertionResult files_are(const Files& expected) const {
        const Files found = files();
        if (found == expected) return ::testing::AssertionSuccess();
        const auto summary = [](const Files& listed) {
            std::string text;
            for (const auto& [name, content] : listed) {
                // The digest tells apart contents of the same size; its first 12 digits are enough
                // to see which file differs.
                text += " " + name + " (" + std::to_string(content.size()) + " bytes, " +
                        sha256_hex(content).substr(0, 12) + ")";
            }
            return text;
        };
        return ::testing::AssertionFailure() << "found" << summary(found) << "; expected" << summary(expected);
    }
    // Every neighbour as SetUp left it, the leftovers included.
    ::testing::AssertionResult exe_untouched() const { return files_are(seeded); }
};

TEST_F(UpdateCheckTest, NewerVersionIsInstalled) {
    struct Case { const char* scenario; std::string version; std::size_t size; };
    const Case cases[] = {
        {"newer", "0.3.0", test::GOOD_EXE_SIZE},
        {"spaced", " 0.3.0\n", test::GOOD_EXE_SIZE},  // shown as received; upper-case digest with a line break
        {"exact", "0.3.0", SMALLEST_EXE},             // the smallest accepted executable
        {"array", "0.3.0", test::GOOD_EXE_SIZE},      // the manifest as an array of three strings
        // A body longer than the limit is cut there without an error: the manifest's digest is
        // that of the first 67,108,864 bytes.
        {"huge_prefix", "0.3.0", DOWNLOAD_LIMIT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        // Puts the running program back, as the case before has replaced it. The seeded
        // "Tirzel.new.exe" is still there in the first case only, which thereby also shows that a
        // leftover does not stop an update.
        test::write_text(exe, RUNNING_EXE);
        std::filesystem::remove(dir / "Tirzel.old.exe");
        repainter.seen.clear();
        const std::vector<std::string> expected = {"Downloading(" + c.version + ")", "Installed(" + c.version + ")"};
        EXPECT_EQ(run(server.base + "/" + c.scenario), expected);
        // For "huge_prefix" this compares 67,108,864 bytes, hence same_bytes() in place of
        // EXPECT_EQ, which would print them.
        EXPECT_TRUE(test::same_bytes(test::read_text(exe), test::make_exe(c.size)));
        // The replaced program is renamed, not deleted: its content must turn up under the
        // ".old.exe" name.
        EXPECT_EQ(test::read_text(dir / "Tirzel.old.exe"), RUNNING_EXE);
        EXPECT_FALSE(std::filesystem::exists(dir / "Tirzel.new.exe"));
    }
}

TEST_F(UpdateCheckTest, SameOrLowerVersionIsUpToDate) {
    // "redirect/4" still gets its manifest, while "redirect/5" in the next test fails with
    // "reached max redirects (5)": together they fix the limit from both sides.
    for (const char* scenario : {"same", "lower", "shorter", "at_limit", "redirect/4"}) {
        repainter.seen.clear();
        // A single state: when there is nothing to install, `Downloading` must not appear even
        // briefly.
        EXPECT_EQ(run(server.base + "/" + scenario), std::vector<std::string>{"UpToDate"}) << scenario;
        EXPECT_TRUE(exe_untouched()) << scenario;
    }
}

TEST_F(UpdateCheckTest, ManifestFailuresLeaveEverythingAlone) {
    // Patterns instead of fixed texts, because the manifest's address carries the time of the
    // request and the parser's messages a column.
    struct Case { const char* scenario; std::string message_regex; Agent agent = Agent::test_roots; };
    const std::string b = escape_regex(server.base);
    const Case cases[] = {
        {"missing", "missing field `sha256` at line 1 column \\d+"},
        {"duplicate", "duplicate field `version` at line 1 column \\d+"},
        {"wrong_type", "invalid type: .+, expected a string at line 1 column \\d+"},
        {"bom", "expected value at line 1 column \\d+"},
        {"too_big", "response too big for into_string"},
        {"nowhere", b + "/nowhere/version\\.json\\?t=\\d+: status code 404"},
        {"to_missing", b + "/gone/version\\.json: status code 404 \\(redirected from " + b +
                           "/to_missing/version\\.json\\?t=\\d+\\)"},
        {"redirect/5", b + "/redirect/5/version\\.json\\?t=\\d+: Too Many Redirects: reached max redirects \\(5\\)"},
        {"slow_manifest", "timed out reading response", Agent::short_deadline},
        {"same", b + "/same/version\\.json\\?t=\\d+: Connection Failed: tls connection init failed: .+",
         Agent::compiled_in_roots},  // the test root is not among them
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        repainter.seen.clear();
        const std::vector<std::string> seen = run(server.base + "/" + c.scenario, c.agent);
        // Guards the `seen[0]` below. ASSERT leaves the whole test, so the remaining scenarios do
        // not run after a failure here.
        ASSERT_EQ(seen.size(), 1u);
        // regex_match has to cover the whole text, so extra words before or after the expected
        // message fail too.
        EXPECT_TRUE(std::regex_match(seen[0], std::regex("Failed\\(" + c.message_regex + "\\)"))) << seen[0];
        EXPECT_TRUE(exe_untouched());
    }
}

TEST_F(UpdateCheckTest, DownloadFailuresComeAfterDownloading) {
    // Exact texts are possible here: the address of the download, unlike that of the manifest, has
    // no time in it.
    struct Case { const char* scenario; std::string message; Agent agent = Agent::test_roots; };
    const Case cases[] = {
        {"bad_digest", "download check failed (hash mismatch), nothing was changed"},
        {"short", "download is not a valid exe, nothing was changed"},
        {"zm", "download is not a valid exe, nothing was changed"},
        {"slash", "bad file name in version.json"},
        {"backslash", "bad file name in version.json"},
        {"dots", "bad file name in version.json"},
        {"missing_file", server.base + "/missing_file/absent.exe: status code 404"},
        {"slow_exe", "timed out reading response", Agent::short_deadline},
        // Cut at the limit, so the digest of the whole body cannot match.
        {"huge", "download check failed (hash mismatch), nothing was changed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        repainter.seen.clear();
        // `Downloading` comes first even for a bad file name, so the version is announced before
        // the name is judged. A failure of the manifest, in contrast, gives `Failed` alone.
        const std::vector<std::string> expected = {"Downloading(0.3.0)", "Failed(" + c.message + ")"};
        EXPECT_EQ(run(server.base + "/" + c.scenario, c.agent), expected);
        // Includes the seeded "Tirzel.new.exe" with its old content: a rejected download must not
        // be written to the folder at all.
        EXPECT_TRUE(exe_untouched());
    }
}

TEST_F(UpdateCheckTest, NextStartRemovesTheReplacedExe) {
    const std::vector<std::string> installed = {"Downloading(0.3.0)", "Installed(0.3.0)"};
    ASSERT_EQ(run(server.base + "/newer"), installed);
    // Two files out of the three seeded: the leftover ".new.exe" is gone, and ".old.exe" now holds
    // the replaced program instead of the older leftover.
    const Files after_exchange = {{"Tirzel.exe", test::make_exe(test::GOOD_EXE_SIZE)}, {"Tirzel.old.exe", RUNNING_EXE}};
    ASSERT_TRUE(files_are(after_exchange));

    std::vector<int> pauses;
    ExeOps next_start;  // the platform's file operations on the real folder
    next_start.exe_path = [this] { return Result<std::string>(exe); };
    // Records the pause instead of sleeping, so the test takes no extra time and can tell whether
    // the removal had to wait.
    next_start.sleep_ms = [&](int ms) { pauses.push_back(ms); };
    remove_old_exe(next_start);
    const Files cleaned = {{"Tirzel.exe", test::make_exe(test::GOOD_EXE_SIZE)}};
    EXPECT_TRUE(files_are(cleaned));
    remove_old_exe(next_start);  // every later start finds nothing to remove
    EXPECT_TRUE(files_are(cleaned));
    // Neither call paused: not the one that removed the file, nor the one that found none.
    EXPECT_TRUE(pauses.empty());
}

TEST_F(UpdateCheckTest, ManifestAddressCarriesUnixTime) {
    // The clock is read on both sides of the check, in whole seconds. A check that ends within one
    // second gives three equal numbers, so both bounds below must be inclusive.
    const std::uint64_t before = platform::unix_time_seconds();
    // A failing scenario on purpose: the address is visible to the test only in the message of the
    // failure.
    const std::vector<std::string> seen = run(server.base + "/nowhere");
    const std::uint64_t after = platform::unix_time_seconds();
    std::smatch match;
    ASSERT_EQ(seen.size(), 1u);
    ASSERT_TRUE(std::regex_search(seen[0], match, std::regex("/version\\.json\\?t=(\\d+):"))) << seen[0];
    const std::uint64_t t = std::stoull(match[1].str());
    EXPECT_GE(t, before);
    EXPECT_LE(t, after);
}

TEST_F(UpdateCheckTest, EmptyBaseAddressFailsWithoutRequest) {
    // With nothing in front, the address becomes "/version.json?t=..." and has no scheme or host;
    // the message must come from parsing it, not from a connection.
    const std::vector<std::string> seen = run("");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(std::regex_match(seen[0], std::regex("Failed\\(/version\\.json\\?t=\\d+: Bad URL: failed to parse URL: .+\\)")))
        << seen[0];
}

TEST_F(UpdateCheckTest, ExePathFailureIsTheMessage) {
    // "/newer" installs when the path is known, so the failing `exe_path` is the one thing that
    // can stop this check.
    UpdateConfig broken = config(server.base + "/newer");
    broken.exe_path = [] { return Result<std::string>(Failure{"No such process (os error 3)"}); };
    run_update_check(state, repainter, broken);
    // Looks at the final state only, so it leaves open whether `Downloading` was shown before the
    // path was asked for.
    EXPECT_EQ(describe(state.copy()), "Failed(No such process (os error 3))");
    EXPECT_TRUE(exe_untouched());
}

TEST_F(UpdateCheckTest, ThreadStoresItsResult) {
    auto shared = std::make_shared<SharedUpdateState>(UpdateState{UpdateState::Checking{}});
    auto recorder = std::make_shared<RecordingRepainter>();
    // A raw pointer, which does not keep the state alive: `shared` in this scope does, until the
    // thread is joined.
    recorder->state = shared.get();
    UpdateThreads threads;
    UpdateConfig kept = config(server.base + "/same");
    // Registers the thread with a local list, so that join_all() waits for this one.
    kept.threads = &threads;
    start_update_thread(shared, recorder, kept);
    // Must come before both checks: until the thread has ended, the state may still be `Checking`
    // and the thread may hold its reference to the recorder.
    threads.join_all();
    EXPECT_EQ(describe(shared->copy()), "UpToDate");
    EXPECT_EQ(recorder.use_count(), 1) << "the ended thread let go of the repainter";
}

// A name is bad when it contains a slash, a backslash or two dots in a row, wherever they stand:
// "a..b" is refused although it leads nowhere. The empty name passes this rule.
TEST(UpdateCheckRules, FileNames) {
    struct Case { const char* name; const char* file; bool is_bad; };
    const Case cases[] = {
        {"plain", "Tirzel-0.3.0.exe", false}, {"empty", "", false},           {"single_dots", "a.b.c", false},
        {"slash", "dir/app.exe", true},       {"backslash", "dir\\app.exe", true}, {"dots_inside", "a..b", true},
        {"dots_alone", "..", true},           {"leading_slash", "/app.exe", true},
    };
    for (const Case& c : cases) EXPECT_EQ(is_bad_file_name(c.file), c.is_bad) << c.name;
}

TEST(UpdateCheckRules, DigestThenSizeThenHeader) {
    // Exactly the smallest size, so "good" tests the limit itself and `small`, one byte less, the
    // first size refused.
    const std::string good = test::make_exe(SMALLEST_EXE);
    const std::string digest = sha256_hex(good);
    std::string upper = digest;
    // The cast keeps the argument of toupper within the range it is defined for, should `char` be
    // signed.
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    const std::string small = test::make_exe(SMALLEST_EXE - 1);
    const std::string zm = test::make_exe(SMALLEST_EXE, "ZM");
    const std::string hash_mismatch = "download check failed (hash mismatch), nothing was changed";
    const std::string not_exe = "download is not a valid exe, nothing was changed";
    // `bytes` refers to the strings above instead of copying them. The temporary made from "" in
    // the last case lives as long as the array, because brace initialisation of an aggregate
    // extends it.
    struct Case { const char* name; const std::string& bytes; std::string sha; std::string error; };
    const Case cases[] = {
        {"good", good, digest, ""},
        {"upper_case", good, upper, ""},
        {"line_break_after", good, digest + "\n", ""},
        {"unicode_space_around", good, "\u2003" + digest + "\u00a0", ""},
        {"63_digits", good, digest.substr(1), hash_mismatch},
        {"65_digits", good, digest + "0", hash_mismatch},
        {"space_inside", good, digest.substr(0, 32) + " " + digest.substr(32), hash_mismatch},
        {"wrong_and_small", small, digest, hash_mismatch},  // the digest is tested first
        {"small", small, sha256_hex(small), not_exe},
        {"zm", zm, sha256_hex(zm), not_exe},
        {"empty", "", sha256_hex(""), not_exe},
    };
    // An empty error means accepted. "small" and "zm" carry their own correct digests, so they get
    // past the first test and fail only by size or header.
    for (const Case& c : cases) EXPECT_EQ(check_download(c.bytes, c.sha).error, c.error) << c.name;
}

TEST(UpdateCheckSwap, ExchangesTheFiles) {
    test::TempDir dir;
    // The dot inside the name shows where the marks go: ".new" and ".old" are put before the last
    // extension, giving "my.tool.new.exe" and not "my.new.tool.exe".
    const std::string exe = (dir / "my.tool.exe").string();
    test::write_text(exe, "v1");
    test::write_text(dir / "my.tool.new.exe", "left over from a failed run");
    test::write_text(dir / "my.tool.old.exe", "older still");
    // Two bytes are accepted, so the exchange does not judge the content; check_download() is
    // where that is done.
    ASSERT_TRUE(swap_exe(exe, "v2").ok());
    EXPECT_EQ(test::read_text(exe), "v2");
    EXPECT_EQ(test::read_text(dir / "my.tool.old.exe"), "v1");
    EXPECT_FALSE(std::filesystem::exists(dir / "my.tool.new.exe"));
}

TEST(UpdateCheckSwap, FailuresSayWhatFailed) {
    test::TempDir dir;
    // No executable at the path: the new file is written, renaming the executable fails.
    const std::string absent = (dir / "absent.exe").string();
    const Status rename_failed = swap_exe(absent, "v2");
    // Only the fixed start is compared, as the rest is the system's own text; the next line asks
    // just that its error code is shown.
    EXPECT_TRUE(rename_failed.error.starts_with("could not replace the exe: ")) << rename_failed.error;
    EXPECT_NE(rename_failed.error.find("(os error "), std::string::npos) << rename_failed.error;
    // The written download is left in place when the renames fail.
    EXPECT_EQ(test::read_text(dir / "absent.new.exe"), "v2");

    // The neighbour cannot be written: its folder does not exist.
    const std::string nowhere = (dir / "missing" / "Tirzel.exe").string();
    const Status save_failed = swap_exe(nowhere, "v2");
    EXPECT_TRUE(save_failed.error.starts_with("could not save the update: ")) << save_failed.error;
}

// The renames of an exchange: the executable to ".old.exe", the download to the executable,
// and, when that fails, ".old.exe" back to the executable.
TEST(UpdateCheckSwap, FailedPlacingGivesTheRunningExeItsNameBack) {
    struct Case {
        const char* name;
        // With 1, the first rename works, the second fails and the third, the way back, works:
        // "v1" is at its own name again. With 2, the way back fails as well, and "v1" remains as
        // "Tirzel.old.exe" with no executable at the path.
        int failing_renames;  // from the second one on
        std::optional<std::string> exe_after;
        std::optional<std::string> old_after;
    };
    const Case cases[] = {
        {"way_back_works", 1, "v1", std::nullopt},
        {"way_back_fails_too", 2, std::nullopt, "v1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string exe = (dir / "Tirzel.exe").string();
        test::write_text(exe, "v1");
        const platform::ScopedFileFaults faults;
        const int denied = platform::access_denied_code();
        // The last argument lets one rename through before the failures begin, so the executable
        // has already moved aside when placing the download fails.
        platform::inject_file_fault(platform::FileStep::rename, denied, c.failing_renames, 1);

        const Status failed = swap_exe(exe, "v2");
        // The same message in both cases: a failed way back is not reported separately.
        EXPECT_EQ(failed.error, "could not replace the exe: " + platform::os_error_text(denied));
        // nullopt stands for a missing file, which an empty string could not be told apart from an
        // empty one.
        const auto content = [](const std::filesystem::path& file) -> std::optional<std::string> {
            if (!std::filesystem::exists(file)) return std::nullopt;
            return test::read_text(file);
        };
        EXPECT_EQ(content(exe), c.exe_after);
        EXPECT_EQ(content(dir / "Tirzel.old.exe"), c.old_after);
        EXPECT_EQ(content(dir / "Tirzel.new.exe"), "v2");  // the download stays for the next run
    }
}

TEST(UpdateCheckSwap, UnwritableNewFileChangesNothing) {
    test::TempDir dir;
    const std::string exe = (dir / "Tirzel.exe").string();
    test::write_text(exe, "v1");
    // A folder at the new file's path: writing it fails before anything moves.
    std::filesystem::create_directory(dir / "Tirzel.new.exe");
    const Status failed = swap_exe(exe, "v2");
    // "save" and not "replace" in the message shows that the failure came from writing, before the
    // first rename.
    EXPECT_TRUE(failed.error.starts_with("could not save the update: ")) << failed.error;
    EXPECT_EQ(test::read_text(exe), "v1");
}

TEST(UpdateCheckSwap, OverlappingExchangesBothComplete) {
    test::TempDir dir;
    const std::string exe = (dir / "Tirzel.exe").string();
    test::write_text(exe, "v1");
    // 4,194,304 bytes make each write long enough that the two exchanges are likely to overlap,
    // though nothing forces them to. Both use the same ".new.exe" name, so without taking turns
    // one could rename the file the other is still writing.
    const std::string big(4 << 20, 'x');
    // Each is written by one thread only and read after the joins, so neither needs a lock.
    Status first, second;
    std::thread a([&] { first = swap_exe(exe, big); });
    std::thread b([&] { second = swap_exe(exe, big); });
    a.join();
    b.join();
    EXPECT_TRUE(first.ok()) << first.error;
    EXPECT_TRUE(second.ok()) << second.error;
    // Both threads install the same content, so the result does not depend on which one finishes
    // last.
    EXPECT_EQ(test::read_text(exe), big);
    EXPECT_FALSE(std::filesystem::exists(dir / "Tirzel.new.exe"));
}

}  // namespace
}  // namespace tirzel
