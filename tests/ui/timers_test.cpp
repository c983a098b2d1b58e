// The page's three timers at their boundaries, and the repaints each asks for.
#include <gtest/gtest.h>

#include "core/tweak_state.h"
#include "ui/page_world.h"

namespace tirzel::test {
namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;

// The age runs from set_at to the clock, with an open upper end: 12 s minus 1 ns still shows the
// line, 12 s does not. A clock that stands before set_at gives a negative age, here -5 s, which
// counts as fresh and not as expired.
TEST(StatusLine, ShownBelowTwelveSecondsWithHalfSecondRepaints) {
    struct Case { const char* name; nanoseconds age; bool shown; };
    const Case cases[] = {
        {"fresh", 0s, true},
        {"at_11_9_s", 11900ms, true},
        {"just_below", 12s - 1ns, true},
        {"at_12_s", 12s, false},
        {"clock_before_set_at", -5s, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageWorld world;
        PageHarness page;
        // Settling comes before the status is set, and the repainter is cleared again right before
        // the measured frame, so delayed() below holds what that single frame asked for.
        page.settle(world.app);
        const Instant set_at = world.clock.now();
        world.app.status = StatusLine{"Done", false, set_at};
        world.clock.set(set_at + c.age);
        world.repainter->clear();
        page.frame(world.app);
        const SeenItem* status = page.find("Done");
        EXPECT_EQ(status != nullptr, c.shown);
        if (status) {
            EXPECT_TRUE(status->has_colour(ui::RED));
        }
        // While the line is shown, its frame asks for exactly one more frame 500 ms later; without
        // it an idle page would keep an expired line on screen until the next input. Once the line
        // is gone, the request must go too.
        const std::vector<nanoseconds> expected =
            c.shown ? std::vector<nanoseconds>{500ms} : std::vector<nanoseconds>{};
        EXPECT_EQ(world.repainter->delayed(), expected);
    }
}

TEST(AutoCheckTimer, StartsAtExactly1800sAndOtherwiseAsksForTheRest) {
    PageWorld world;
    PageHarness page;
    world.app.auto_update = true;
    world.app.update_state->store(UpdateState{UpdateState::UpToDate{}});
    const Instant started = world.clock.now();
    // The timer counts from last_check, so it is set to the clock's present value before any frame
    // runs; settling then happens at age zero and starts no check.
    world.app.last_check = started;
    page.settle(world.app);

    // 1799.5 s have passed of the 1800 s, which leaves 500 ms to wait.
    world.clock.set(started + 1799500ms);
    world.repainter->clear();
    page.frame(world.app);
    EXPECT_EQ(world.app.last_check, started) << "no check yet";
    EXPECT_EQ(world.repainter->delayed(), std::vector<nanoseconds>{500ms});

    // The odd 7 ns show that the wait is computed in full nanoseconds: 1800 s - 1799.250000007 s =
    // 749.999993 ms. Rounding to milliseconds would fail here.
    world.clock.set(started + 1799s + 250ms + 7ns);
    world.repainter->clear();
    page.frame(world.app);
    EXPECT_EQ(world.repainter->delayed(), std::vector<nanoseconds>{750ms - 7ns}) << "exact remainder";

    // The bound is inclusive: at exactly 1800 s the check starts. The restart timer below differs,
    // as it needs more than its limit.
    world.clock.set(started + 1800s);
    world.repainter->clear();
    page.frame(world.app);
    EXPECT_EQ(world.app.last_check, started + 1800s) << "the check started in this frame";
    EXPECT_TRUE(world.repainter->delayed().empty());
    // The page draws from a copy of the state taken before the timer acted, so the new check's
    // text cannot appear before a later frame.
    EXPECT_TRUE(page.shows("Up to date")) << "this frame still shows the copy";
}

TEST(AutoCheckTimer, CheckStartedByTheButtonInTheSameFrameStartsNoSecond) {
    PageWorld world;
    PageHarness page;
    world.app.auto_update = true;
    world.app.update_state->store(UpdateState{UpdateState::Failed{"x"}});
    const Instant started = world.clock.now();
    world.app.last_check = started;
    // 1000 s is inside the interval, so the frames of settle() start no check and last_check still
    // equals started when the key is pressed.
    world.clock.set(started + 1000s);
    page.settle(world.app);
    world.repainter->clear();

    // Overdue, so the timer would start a check of its own; the key's frame is the click's.
    world.clock.set(started + 2000s);
    page.activate_with_keyboard(world.app, "Check for updates");
    EXPECT_EQ(world.app.last_check, started + 2000s);
    // The button sets last_check to the present time before the timer looks at it, so the timer
    // finds age zero and asks for the full 1800 s. The list is searched and not compared as a
    // whole, since other parts of the page may ask for repaints in the same frame.
    const std::vector<nanoseconds> delayed = world.repainter->delayed();
    EXPECT_NE(std::find(delayed.begin(), delayed.end(), nanoseconds(1800s)), delayed.end())
        << "the timer saw the fresh last_check and waits a whole interval";
    // The button started a real check, so the test waits for its end before page and world are
    // destroyed.
    world.wait_for_check_end();
}

TEST(AutoCheckTimer, ActsOnlyWithAutoUpdateAndAnEndedCheck) {
    using U = UpdateState;
    // A check needs both auto_update and a state in which the last check has ended. Off blocks the
    // timer even with auto_update set, so the flag alone does not decide.
    struct Case { const char* name; UpdateState state; bool auto_update; bool acts; };
    const Case cases[] = {
        {"failed", {U::Failed{"x"}}, true, true},
        {"checking", {U::Checking{}}, true, false},
        {"downloading", {U::Downloading{"0.3.0"}}, true, false},
        {"off", {U::Off{}}, true, false},
        {"failed_auto_off", {U::Failed{"x"}}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageWorld world;
        PageHarness page;
        world.app.auto_update = c.auto_update;
        world.app.update_state->store(c.state);
        const Instant started = world.clock.now();
        world.app.last_check = started;
        // 10000 s is far beyond the interval, so being overdue is given in each case and only the
        // state and the flag make the difference.
        world.clock.set(started + 10000s);
        page.settle(world.app);
        EXPECT_EQ(world.app.last_check != started, c.acts);
        // A blocked timer must also ask for no repaint; a remainder computed from an overdue check
        // would be zero or negative and could keep the page repainting.
        if (!c.acts) {
            EXPECT_TRUE(world.repainter->delayed().empty());
        }
    }
}

TEST(RestartTimer, RestartsOnTheFirstFrameMoreThan1500msAfterInstalledWasSeen) {
    // The restart follows an installed update whatever the checkbox says, so both settings must
    // give the same result.
    for (bool auto_update : {true, false}) {
        SCOPED_TRACE(auto_update ? "auto_update_on" : "auto_update_off");
        PageWorld world;
        PageHarness page;
        world.app.auto_update = auto_update;
        world.app.update_state->store(UpdateState{UpdateState::Installed{"0.3.0"}});
        const Instant seen = world.clock.now();
        // The first frame that sees Installed records the time in installed_seen, and the 1500 ms
        // count from there, not from the moment the state was stored.
        page.frame(world.app);
        ASSERT_TRUE(world.app.installed_seen.has_value());
        EXPECT_EQ(*world.app.installed_seen, seen);
        EXPECT_EQ(page.restarts(), 0);

        // The bound is exclusive: at 1500 ms the page still waits and asks for another look in 300
        // ms; one nanosecond later it restarts.
        world.clock.set(seen + 1500ms);
        world.repainter->clear();
        page.frame(world.app);
        EXPECT_EQ(page.restarts(), 0) << "exactly 1.5 s is not enough";
        EXPECT_EQ(world.repainter->delayed(), std::vector<nanoseconds>{300ms});
        EXPECT_TRUE(page.shows("v0.3.0 installed, restarting..."));

        world.clock.set(seen + 1500ms + 1ns);
        page.frame(world.app);
        EXPECT_EQ(page.restarts(), 1);
        EXPECT_EQ(*world.app.installed_seen, seen) << "the first sighting is kept";
    }
}

TEST(Page, AsksForNoRepaintWhileIdle) {
    PageWorld world;
    PageHarness page;
    world.turn_on("metrics");
    rescan(world.app);
    // The status is 60 s old when the page is drawn, well past its 12 s, so it must not ask for
    // its half-second repaints any more.
    world.app.status = StatusLine{"old", true, world.clock.now()};
    world.clock.set(world.clock.now() + 60s);
    page.settle(world.app);
    world.repainter->clear();
    // Five frames and not one, so that a request which comes up only in a later frame is caught as
    // well.
    for (int i = 0; i < 5; ++i) page.frame(world.app);
    EXPECT_EQ(world.repainter->immediate(), 0);
    EXPECT_TRUE(world.repainter->delayed().empty());
}

}  // namespace
}  // namespace tirzel::test
