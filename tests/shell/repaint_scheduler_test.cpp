// When the event loop draws: settle frames after input, delayed requests (the earliest wins),
// immediate requests from other threads waking the loop, and nothing at all when idle.
#include "shell/repaint_scheduler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace tirzel {
namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;

// Checks when the scheduler wants a frame, by playing the event loop's part: ask time_until_frame
// how long to wait, let that time pass, then call take_frame to learn whether to draw. No value
// means waiting for an event, and zero means drawing now. Most timing tests move a fake clock, so
// their waits are exact and cost no real time. The first two thread tests use the system clock and
// check that requests made on other threads reach the loop through the wake callback.
class FakeClock final : public Clock {
public:
    Instant now() const override { return now_.load(); }
    void advance(nanoseconds step) { now_ = now_.load() + step; }

private:
    std::atomic<Instant> now_{Instant{1'000'000'000'000}};
};

class RepaintSchedulerTest : public ::testing::Test {
protected:
    // Frames the loop would draw if it woke at every instant it is told to, until it would
    // wait for an event.
    int frames_until_idle() {
        // Each wait is added to the clock in full, so a delayed request is exactly due when
        // take_frame is asked.
        int frames = 0;
        while (std::optional<nanoseconds> wait = scheduler_.time_until_frame()) {
            clock_.advance(*wait);
            if (scheduler_.take_frame()) ++frames;
            // Ends a loop that keeps asking for frames, so the caller's comparison fails on the
            // count instead of the test hanging.
            if (frames > 100) break;  // a loop that never idles
        }
        return frames;
    }

    FakeClock clock_;
    RepaintScheduler scheduler_{clock_};
};

TEST_F(RepaintSchedulerTest, IdleWithoutInputOrRequests) {
    EXPECT_EQ(scheduler_.time_until_frame(), std::nullopt);
    EXPECT_FALSE(scheduler_.take_frame());
    // Time passing must not by itself create a reason to draw.
    clock_.advance(3600s);
    EXPECT_EQ(scheduler_.time_until_frame(), std::nullopt);
    EXPECT_FALSE(scheduler_.take_frame());
}

TEST_F(RepaintSchedulerTest, InputDrawsTheSettleFramesThenSleeps) {
    scheduler_.note_input();
    for (int i = 0; i < RepaintScheduler::SETTLE_FRAMES; ++i) {
        EXPECT_EQ(scheduler_.time_until_frame(), nanoseconds{0}) << "frame " << i;
        EXPECT_TRUE(scheduler_.take_frame()) << "frame " << i;
    }
    EXPECT_EQ(scheduler_.time_until_frame(), std::nullopt);
    EXPECT_FALSE(scheduler_.take_frame());
}

TEST_F(RepaintSchedulerTest, InputDuringSettleFramesStartsThemAgain) {
    scheduler_.note_input();
    EXPECT_TRUE(scheduler_.take_frame());
    EXPECT_TRUE(scheduler_.take_frame());
    scheduler_.note_input();
    // The count starts afresh and is not added to: with three settle frames and two already drawn,
    // three more follow, not four.
    EXPECT_EQ(frames_until_idle(), RepaintScheduler::SETTLE_FRAMES);
}

TEST_F(RepaintSchedulerTest, EarliestDelayedRequestIsHonoured) {
    struct Case {
        const char* name;
        std::vector<nanoseconds> delays;  // requested in this order, at the same instant
        nanoseconds expected_wait;
    };
    const Case cases[] = {
        {"single", {500ms}, 500ms},
        {"later_request_keeps_earlier", {300ms, 1800s}, 300ms},
        {"earlier_request_replaces_later", {1800s, 500ms}, 500ms},
        {"earliest_in_the_middle", {2s, 250ms, 1s}, 250ms},
        {"exact_nanoseconds", {nanoseconds{750'000'001}}, nanoseconds{750'000'001}},
        {"zero_is_now", {1s, 0ns}, 0ns},
        {"negative_is_now", {-5s}, 0ns},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new clock and scheduler for each case, since a request left pending by one case would
        // be the earliest in the next.
        FakeClock clock;
        RepaintScheduler scheduler(clock);
        for (nanoseconds delay : c.delays) scheduler.request_repaint_after(delay);
        EXPECT_EQ(scheduler.time_until_frame(), c.expected_wait);
    }
}

TEST_F(RepaintSchedulerTest, DelayedRequestDrawsOneFrameWhenDueAndNotBefore) {
    scheduler_.request_repaint_after(500ms);
    clock_.advance(499ms);
    EXPECT_EQ(scheduler_.time_until_frame(), nanoseconds{1ms});
    // Being refused must not use up the request: the same request still gives its frame 1 ms
    // later.
    EXPECT_FALSE(scheduler_.take_frame()) << "woken early, e.g. by a timer's rounding";
    clock_.advance(1ms);
    EXPECT_EQ(scheduler_.time_until_frame(), nanoseconds{0});
    EXPECT_TRUE(scheduler_.take_frame());
    EXPECT_EQ(scheduler_.time_until_frame(), std::nullopt) << "the request is used up";
    EXPECT_FALSE(scheduler_.take_frame());
}

TEST_F(RepaintSchedulerTest, TheWaitShrinksAsTimePasses) {
    scheduler_.request_repaint_after(1800s);
    // 1800 s less 1799.25 s leaves 0.75 s: the due time is fixed when the request is made, not
    // when the wait is asked for.
    clock_.advance(1799s + 250ms);
    EXPECT_EQ(scheduler_.time_until_frame(), nanoseconds{750ms});
}

TEST_F(RepaintSchedulerTest, PendingDelayedRequestOutlivesTheSettleFrames) {
    // A status line asks for a frame 0.5 s ahead; the mouse moving meanwhile must not lose it.
    scheduler_.request_repaint_after(500ms);
    scheduler_.note_input();
    // The clock stands still here, so the request is not yet due and none of these frames may use
    // it up; the full 500 ms remain afterwards.
    for (int i = 0; i < RepaintScheduler::SETTLE_FRAMES; ++i) EXPECT_TRUE(scheduler_.take_frame());
    EXPECT_EQ(scheduler_.time_until_frame(), nanoseconds{500ms});
    EXPECT_EQ(frames_until_idle(), 1);
}

TEST_F(RepaintSchedulerTest, SettleFrameAlsoUsesUpARequestThatIsDue) {
    scheduler_.request_repaint_after(10ms);
    clock_.advance(20ms);
    scheduler_.note_input();
    // The request fell due at 10 ms and the clock is at 20 ms, so the first settle frame serves it
    // too. Kept apart, it would add one frame to the count.
    EXPECT_EQ(frames_until_idle(), RepaintScheduler::SETTLE_FRAMES);
}

TEST_F(RepaintSchedulerTest, RequestMadeDuringAFrameBringsTheNextOne) {
    // The page renews its 0.5 s request in every frame while a status message shows.
    scheduler_.note_input();
    const Instant start = clock_.now();
    int frames = 0;
    while (frames < 9) {
        const std::optional<nanoseconds> wait = scheduler_.time_until_frame();
        ASSERT_TRUE(wait) << "frame " << frames << ": the renewed request keeps frames coming";
        clock_.advance(*wait);
        if (!scheduler_.take_frame()) continue;
        ++frames;
        // Requested after take_frame, as a page does while it draws, so the frame just taken
        // cannot use up the new request.
        scheduler_.request_repaint_after(500ms);
    }
    // Frames 1 to 3 come at 0 s, frame 4 at 0.5 s and so on to frame 9 at 6 x 0.5 = 3 s.
    EXPECT_EQ(clock_.now() - start, nanoseconds{3s}) << "three settle frames at once, then six 0.5 s apart";
}

TEST_F(RepaintSchedulerTest, ImmediateRequestDrawsAtOnce) {
    scheduler_.request_repaint_after(1800s);
    scheduler_.request_repaint();
    EXPECT_EQ(scheduler_.time_until_frame(), nanoseconds{0});
    EXPECT_TRUE(scheduler_.take_frame());
    // The half-hour request is gone as well: the immediate one took its place as the earliest, so
    // one frame leaves nothing to wait for.
    EXPECT_EQ(scheduler_.time_until_frame(), std::nullopt)
        << "one frame serves every request that has come due";
}

// The loop's wait, as a condition variable stands in for the toolkit's event wait.
class EventWait {
public:
    void wake() {
        {
            // The flag is set under the mutex that wait holds while testing it, so a wake arriving
            // just before the wait begins is not lost.
            std::lock_guard lock(mutex_);
            is_woken_ = true;
        }
        woken_.notify_all();
    }
    // Returns false when nothing woke it within `limit`.
    bool wait(std::optional<nanoseconds> timeout, nanoseconds limit) {
        std::unique_lock lock(mutex_);
        // Without a timeout the loop would wait for ever; the limit bounds that, so a missing wake
        // fails the test instead of blocking it.
        const nanoseconds bound = timeout ? std::min(*timeout, limit) : limit;
        const bool was_woken = woken_.wait_for(lock, bound, [&] { return is_woken_; });
        // Cleared for the next wait. Several wakes before one wait count as one.
        is_woken_ = false;
        return was_woken;
    }

private:
    std::mutex mutex_;
    std::condition_variable woken_;
    bool is_woken_ = false;
};

TEST(RepaintSchedulerThreads, RequestFromAnotherThreadWakesTheWaitingLoop) {
    RepaintScheduler scheduler(system_clock());
    EventWait events;
    scheduler.set_wake([&] { events.wake(); });
    // Checked before the thread starts, so its request cannot already be there.
    ASSERT_EQ(scheduler.time_until_frame(), std::nullopt) << "the loop would wait for an event";

    std::thread update_thread([&] {
        std::this_thread::sleep_for(50ms);
        scheduler.request_repaint();
    });
    const bool was_woken = events.wait(scheduler.time_until_frame(), 10s);
    // Joined before the checks, since the thread uses the scheduler and events of this function.
    update_thread.join();
    EXPECT_TRUE(was_woken);
    EXPECT_TRUE(scheduler.take_frame());
}

TEST(RepaintSchedulerThreads, ManyThreadsRequestingGiveFramesUntilTheyStop) {
    RepaintScheduler scheduler(system_clock());
    // Atomic because the callback runs on the four requesting threads while this one reads the
    // count.
    std::atomic<int> wakes{0};
    scheduler.set_wake([&] { ++wakes; });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) scheduler.request_repaint();
        });
    int frames = 0;
    // Runs until all 4 x 1000 wakes have arrived and no frame is due, so a request made after the
    // last frame is still served.
    while (wakes < 4000 || scheduler.time_until_frame()) {
        if (scheduler.take_frame()) ++frames;
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wakes, 4000);
    // Requests that arrive between two frames share one, so the number of frames depends on thread
    // timing and only a lower bound is certain.
    EXPECT_GE(frames, 1);
    EXPECT_FALSE(scheduler.take_frame()) << "all requests served";
}

TEST(RepaintSchedulerThreads, RequestAfterShutdownWakesNothingButIsKept) {
    FakeClock clock;
    RepaintScheduler scheduler(clock);
    int wakes = 0;
    scheduler.set_wake([&] { ++wakes; });
    scheduler.request_repaint();
    // With the callback removed, the next request must call nothing, so the count stays at 1.
    scheduler.set_wake(nullptr);  // the toolkit is going away
    scheduler.request_repaint();
    EXPECT_EQ(wakes, 1);
    EXPECT_TRUE(scheduler.take_frame());
}

}  // namespace
}  // namespace tirzel
