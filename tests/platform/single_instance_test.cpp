/*
 * Checks how a starting program decides whether it is the first instance in its session, and what
 * it does when it is not. The logic under test reaches the system only through an InstanceApi, so
 * most tests hand it a fake that logs the calls and moves a simulated clock. After an update it
 * tries up to 41 times with 250 ms pauses, ten seconds in all, while a plain start tries once. The
 * last tests use the system's own mutex, where what counts is which handles are still open. They
 * close each handle they obtain, including the one a successful acquisition leaves open.
 */
#include "platform/single_instance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>

#include "platform/app_info.h"
#include "support/test_env.h"

namespace tirzel::platform {
namespace {

// A simulated session: another instance holds the mutex from time 0 until `other_ends_at_ms`
// (never, when unset). Time moves only when the logic sleeps.
class FakeInstanceApi final : public InstanceApi {
public:
    std::optional<int> other_ends_at_ms;
    // When this is false, other_ends_at_ms has no effect and the mutex is free from the start.
    bool is_other_running = true;
    bool is_creation_failing = false;

    int now_ms = 0;
    int attempts = 0;
    std::vector<std::string> calls;
    // Handles given out and not yet closed, which lets a test see both a leak and a double close.
    std::vector<std::intptr_t> open_handles;
    std::vector<std::string> mutex_names;
    std::vector<std::string> raised_titles;

    void set_dpi_awareness() override { calls.push_back("dpi"); }

    MutexAttempt create_mutex(std::string_view name) override {
        calls.push_back("create");
        mutex_names.emplace_back(name);
        ++attempts;
        // A failed attempt gives handle 0 and adds nothing to open_handles, so there is nothing
        // for the caller to close.
        if (is_creation_failing) return {0, MutexOutcome::failed};
        // Handles run 101, 102 and so on, so each attempt has its own and none equals the 0 of a
        // failure.
        const std::intptr_t handle = 100 + attempts;
        open_handles.push_back(handle);
        // The end time itself already counts as free: with an end at 500, an attempt at 250 finds
        // the mutex held and one at 500 gets it. A handle comes back in both cases, as the system
        // also opens an existing mutex.
        const bool is_held = is_other_running && (!other_ends_at_ms || now_ms < *other_ends_at_ms);
        return {handle, is_held ? MutexOutcome::already_exists : MutexOutcome::created};
    }

    void close(std::intptr_t handle) override {
        calls.push_back("close");
        const auto it = std::find(open_handles.begin(), open_handles.end(), handle);
        // A fatal assertion returns from this function, so erase is not reached with the end
        // iterator.
        ASSERT_NE(it, open_handles.end()) << "closed a handle that is not open: " << handle;
        open_handles.erase(it);
    }

    void sleep(int milliseconds) override {
        calls.push_back("sleep " + std::to_string(milliseconds));
        now_ms += milliseconds;
    }

    void raise_window(std::string_view title) override {
        calls.push_back("raise");
        raised_titles.emplace_back(title);
    }
};

TEST(SingleInstance, RetriesOnlyAfterAnUpdate) {
    struct Case {
        const char* name;
        bool after_update;
        bool is_other_running;
        std::optional<int> other_ends_at_ms;
        bool is_creation_failing;
        int expected_attempts;
        InstanceRole expected_role;
    };
    // Attempts fall at 0, 250, 500 ms and so on. An end at 3000 is seen after 12 pauses, by
    // attempt 13. The 41st and last attempt comes at 10000, so an end at 10000 is just in time and
    // one at 10001 is not. A failed creation is not retried and lets the program start as the
    // first instance, with or without the switch.
    const Case cases[] = {
        {"alone", false, false, {}, false, 1, InstanceRole::first_instance},
        {"alone_after_update", true, false, {}, false, 1, InstanceRole::first_instance},
        {"other_running_no_switch", false, true, {}, false, 1, InstanceRole::second_instance},
        {"no_switch_does_not_wait_for_an_ending_other", false, true, 100, false, 1, InstanceRole::second_instance},
        {"old_ends_after_3s", true, true, 3000, false, 13, InstanceRole::first_instance},
        {"old_ends_at_the_last_attempt", true, true, 10000, false, 41, InstanceRole::first_instance},
        {"old_ends_just_too_late", true, true, 10001, false, 41, InstanceRole::second_instance},
        {"old_never_ends", true, true, {}, false, 41, InstanceRole::second_instance},
        {"creation_fails", true, false, {}, true, 1, InstanceRole::first_instance},
        {"creation_fails_no_switch", false, false, {}, true, 1, InstanceRole::first_instance},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fake for each case starts the clock, the counters and the log from zero.
        FakeInstanceApi api;
        api.is_other_running = c.is_other_running;
        api.other_ends_at_ms = c.other_ends_at_ms;
        api.is_creation_failing = c.is_creation_failing;

        EXPECT_EQ(acquire_single_instance(api, c.after_update), c.expected_role);
        EXPECT_EQ(api.attempts, c.expected_attempts);
        // Pauses lie only between attempts, so 13 attempts take 12 times 250, or 3000 ms, and a
        // single attempt takes no time.
        EXPECT_EQ(api.now_ms, (c.expected_attempts - 1) * 250) << "one 250 ms pause between attempts";
        const bool is_second = c.expected_role == InstanceRole::second_instance;
        // The title is compared as a whole list, so a second instance must raise the window
        // exactly once and a first instance not at all.
        EXPECT_EQ(api.raised_titles, is_second ? std::vector<std::string>{std::string(WINDOW_TITLE)} : std::vector<std::string>{});
        // Every handle but the last attempt's is closed; that one stays open for good.
        EXPECT_EQ(api.open_handles.size(), c.is_creation_failing ? 0u : 1u);
        // The Local prefix puts the name in the logon session's namespace, so users in different
        // sessions do not block each other.
        for (const std::string& name : api.mutex_names) EXPECT_EQ(name, "Local\\TirzelSingleInstance");
    }
}

TEST(SingleInstance, ClosesTheHandleBeforeEachPause) {
    FakeInstanceApi api;
    // The attempts at 0 and 250 ms find the mutex held and the one at 500 gets it, which gives two
    // rounds of closing and pausing.
    api.other_ends_at_ms = 500;
    EXPECT_EQ(acquire_single_instance(api, true), InstanceRole::first_instance);
    // The order matters because a named mutex lives as long as any handle to it is open. If the
    // program kept its own handle during the pause, the next attempt would find the mutex existing
    // even after the old instance had ended.
    EXPECT_EQ(api.calls, (std::vector<std::string>{"create", "close", "sleep 250", "create", "close", "sleep 250",
                                                   "create"}));
}

TEST(SingleInstance, SecondInstanceRaisesAfterTheLastAttempt) {
    FakeInstanceApi api;
    EXPECT_EQ(acquire_single_instance(api, true), InstanceRole::second_instance);
    // That is 41 creations, a close and a pause after each of the first 40, and one raise: 122
    // calls. The last handle is not closed before the window is raised.
    ASSERT_EQ(api.calls.size(), 41u + 40u * 2u + 1u);
    EXPECT_EQ(api.calls[api.calls.size() - 2], "create");
    EXPECT_EQ(api.calls.back(), "raise");
}

TEST(SingleInstance, StartMakesDpiAwareFirstAndReadsTheSwitch) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int expected_attempts;
    };
    // The fake's other instance never ends, so the number of attempts shows whether the switch was
    // recognised: 41 with it, 1 without. Only the exact spelling counts, not another case or an
    // added value.
    const Case cases[] = {
        {"no_switch", {"C:\\Tirzel\\Tirzel.exe"}, 1},
        {"switch", {"C:\\Tirzel\\Tirzel.exe", "--after-update"}, 41},
        {"switch_in_other_case", {"C:\\Tirzel\\Tirzel.exe", "--AFTER-UPDATE"}, 1},
        {"switch_with_value", {"C:\\Tirzel\\Tirzel.exe", "--after-update=yes"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeInstanceApi api;
        EXPECT_EQ(start_instance(api, c.args), InstanceRole::second_instance);
        // DPI awareness has to be set before the process creates any window, so it comes ahead of
        // the mutex and the raising.
        EXPECT_EQ(api.calls.front(), "dpi");
        EXPECT_EQ(api.attempts, c.expected_attempts);
    }
}

// The real mutex's name with a random suffix: test processes run in parallel in one session.
std::string test_mutex_name() {
    return std::string(SINGLE_INSTANCE_MUTEX) + "Test" + std::to_string(std::random_device{}());
}

// The system's own mutex: a second creation in the same session sees the first, until every
// handle to it is closed. The runtime folder is private to the test on POSIX.
TEST(SystemMutex, SecondCreationSeesTheFirstUntilItIsClosed) {
    const test::TempDir runtime;
    // Declared after the folder, so it is destroyed first and the variable is restored before the
    // folder it names is removed.
    test::ScopedEnv env;
    env.set("XDG_RUNTIME_DIR", runtime.str());
    const std::unique_ptr<InstanceApi> api = make_system_instance_api();
    const std::string name = test_mutex_name();

    const MutexAttempt first = api->create_mutex(name);
    ASSERT_EQ(first.outcome, MutexOutcome::created);
    const MutexAttempt second = api->create_mutex(name);
    ASSERT_EQ(second.outcome, MutexOutcome::already_exists);
    api->close(second.handle);
    const MutexAttempt third = api->create_mutex(name);
    // If closing the second handle had freed the name, this attempt would report a new mutex
    // although the first handle is still open.
    EXPECT_EQ(third.outcome, MutexOutcome::already_exists) << "closing a second handle keeps the first";
    api->close(third.handle);

    api->close(first.handle);
    // No handle is left at this point, so the name is free and the same call makes a new mutex.
    const MutexAttempt again = api->create_mutex(name);
    EXPECT_EQ(again.outcome, MutexOutcome::created);
    api->close(again.handle);
}

// The real system calls, with the old instance ending during the third pause.
class EndingOldInstance final : public InstanceApi {
public:
    EndingOldInstance(InstanceApi& real, std::string name) : real_(real), name_(std::move(name)) {
        // The mutex is taken here, before the acquisition under test can run, so its first attempt
        // meets an existing one.
        old_ = real_.create_mutex(name_);
    }

    MutexAttempt old_instance() const { return old_; }
    int pauses = 0;
    std::intptr_t last_handle = 0;

    void set_dpi_awareness() override {}
    MutexAttempt create_mutex(std::string_view name) override {
        // The logic asks for the program's real name, and the call is then passed on under the
        // test's own name. A running copy of the program therefore cannot disturb the result.
        EXPECT_EQ(name, SINGLE_INSTANCE_MUTEX);
        const MutexAttempt attempt = real_.create_mutex(name_);
        // The acquisition returns only a role and leaves its last handle open, so the test needs
        // this record to close it.
        last_handle = attempt.handle;
        return attempt;
    }
    void close(std::intptr_t handle) override { real_.close(handle); }
    void sleep(int) override {
        // No real time passes. Attempts 1 to 3 find the old mutex, its handle is closed in the
        // third pause, and attempt 4 succeeds.
        if (++pauses == 3) real_.close(old_.handle);
    }
    void raise_window(std::string_view) override {}

private:
    // Not owned: the real API must outlive this object.
    InstanceApi& real_;
    std::string name_;
    MutexAttempt old_;
};

TEST(SystemMutex, AcquisitionWaitsForAnInstanceThatEnds) {
    const test::TempDir runtime;
    test::ScopedEnv env;
    env.set("XDG_RUNTIME_DIR", runtime.str());
    const std::unique_ptr<InstanceApi> system = make_system_instance_api();
    const std::string name = test_mutex_name();
    EndingOldInstance api(*system, name);
    ASSERT_EQ(api.old_instance().outcome, MutexOutcome::created);

    EXPECT_EQ(acquire_single_instance(api, true), InstanceRole::first_instance);
    EXPECT_EQ(api.pauses, 3);
    // The probe goes straight to the system under the test's name. It finds the mutex only because
    // the handle from the successful attempt is still open.
    const MutexAttempt probe = system->create_mutex(name);
    EXPECT_EQ(probe.outcome, MutexOutcome::already_exists) << "the new instance holds the mutex now";
    system->close(probe.handle);
    system->close(api.last_handle);
}

}  // namespace
}  // namespace tirzel::platform
