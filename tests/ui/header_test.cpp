// The title row, counts line, policy hint, managed note and the what's-new box.
#include <gtest/gtest.h>

#include "core/catalogue.h"
#include "core/tweak_state.h"
#include "platform/app_info.h"
#include "ui/page_world.h"

namespace tirzel::test {
namespace {

TEST(Header, TitleRowShowsNameAndVersion) {
    PageWorld world;
    PageHarness page;
    page.settle(world.app);
    // These pointers lead into the list of the last frame and are good until the next frame
    // replaces it, so no frame may be drawn before the last check on them.
    const SeenItem* name = page.find("Tirzel");
    const SeenItem* version = page.find("v" + std::string(APP_VERSION));
    ASSERT_TRUE(name && version);
    EXPECT_TRUE(name->has_colour(ui::GREEN));
    EXPECT_FLOAT_EQ(name->font_size, 18.0f);
    EXPECT_TRUE(version->has_colour(ui::GREY));
    EXPECT_FLOAT_EQ(version->font_size, 13.0f);
    // The two texts have different sizes, 18 and 13, so their tops differ even in one row. Their
    // centres are compared instead.
    EXPECT_NEAR(name->rect.GetCenter().y, version->rect.GetCenter().y, 1.0f) << "one row";
}

// The second number counts tweaks that are both recommended and on, not all that are on: with only
// labs_icon on, the line reads 1 of 32 and 0 of 18.
TEST(Header, CountsLineCountsOnAndRecommendedOn) {
    using S = TweakState;
    // `states` rewrites the whole state list, and the two texts are the labels expected from it.
    // `name` appears in the trace of a failing case.
    struct Case {
        const char* name;
        std::function<void(std::vector<TweakState>&)> states;
        const char* on_text;
        const char* recommended_text;
    };
    // Looked up by id, so that moving the tweak within the catalogue does not break the case.
    const std::size_t labs_icon = index_of("labs_icon");  // not recommended
    const Case cases[] = {
        {"all_off", [](auto& s) { std::fill(s.begin(), s.end(), S::Off); }, "0 of 32 on",
         "(recommended: 0 of 18)"},
        {"all_on", [](auto& s) { std::fill(s.begin(), s.end(), S::On); }, "32 of 32 on",
         "(recommended: 18 of 18)"},
        {"set_differently_counts_nowhere",
         [](auto& s) { std::fill(s.begin(), s.end(), S::SetDifferently); }, "0 of 32 on",
         "(recommended: 0 of 18)"},
        {"not_recommended_on",
         [&](auto& s) {
             std::fill(s.begin(), s.end(), S::Off);
             s[labs_icon] = S::On;
         },
         "1 of 32 on", "(recommended: 0 of 18)"},
        {"one_recommended_on",
         [](auto& s) {
             std::fill(s.begin(), s.end(), S::Off);
             // Index 0 has to be a recommended tweak, as this case expects 1 of 18. Putting
             // another kind first in the catalogue would break it.
             s[0] = S::On;
         },
         "1 of 32 on", "(recommended: 1 of 18)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageWorld world;
        PageHarness page;
        // Written straight into the app before the first frame. The registry is not touched, so
        // only the counting is tested.
        c.states(world.app.tweak_states);
        page.settle(world.app);
        const SeenItem* on = page.find(c.on_text);
        const SeenItem* recommended = page.find(c.recommended_text);
        ASSERT_NE(on, nullptr);
        ASSERT_NE(recommended, nullptr);
        EXPECT_TRUE(on->has_colour(ui::STRONG_TEXT));
        EXPECT_FLOAT_EQ(on->font_size, 18.0f);
        EXPECT_TRUE(recommended->has_colour(ui::GREY));
    }
}

constexpr std::string_view POLICY_HINT =
    "Most changes work right away. If one doesn't show yet, open chrome://policy and click "
    "\"Reload policies\", or restart Chrome.";
constexpr std::string_view MANAGED_NOTE =
    "While settings are set, Chrome's menu says \"Managed by your organization\". That is normal "
    "and only means these settings are locked in. It disappears after Undo all.";

TEST(Header, ManagedNoteFollowsThePolicyKeyEveryFrame) {
    struct Case { const char* name; std::function<void(PageWorld&)> setup; bool note; };
    // The note depends on the key having content, not on who put it there. An existing but empty
    // key shows nothing, while a value the program does not know, or a subkey with nothing in it,
    // is enough.
    const Case cases[] = {
        {"key_missing", [](PageWorld&) {}, false},
        {"empty_key", [](PageWorld& w) { w.memory.create_path(u"SOFTWARE\\Policies\\Google\\Chrome"); },
         false},
        {"foreign_value",
         [](PageWorld& w) { w.set_dword(POLICY_KEY, "SomethingElse", 7); }, true},
        {"empty_subkey",
         [](PageWorld& w) { w.memory.create_path(u"SOFTWARE\\Policies\\Google\\Chrome\\Sub"); },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageWorld world;
        PageHarness page;
        page.settle(world.app);
        // Each case starts without the note, so a note seen below comes from its setup and not
        // from the fresh world.
        EXPECT_FALSE(page.shows(MANAGED_NOTE));
        c.setup(world);
        page.frame(world.app);  // no rescan: the note reads the registry itself
        const SeenItem* note = page.find(MANAGED_NOTE);
        EXPECT_EQ(note != nullptr, c.note);
        if (note) {
            EXPECT_TRUE(note->has_colour(ui::GREY));
            EXPECT_FLOAT_EQ(note->font_size, 9.0f);
        }
    }
}

TEST(Header, PolicyHintAfterASuccessfulSwitchOnly) {
    PageWorld world;
    PageHarness page;
    // Only this one value refuses to be written. The metrics switch therefore fails, while the
    // url_data switch further down succeeds in the same world.
    world.memory.fail_set_value(POLICY_KEY, "MetricsReportingEnabled", reg::error_access_denied);
    page.settle(world.app);
    page.click(world.app, "##switch_metrics");
    // One more frame after the click, so a hint that appears a frame late would be caught as well.
    page.frame(world.app);
    EXPECT_FALSE(page.shows(POLICY_HINT)) << "not after a failed switch";

    page.click(world.app, "##switch_url_data");
    page.frame(world.app);
    const SeenItem* hint = page.find(POLICY_HINT);
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(hint->has_colour(ui::GREY));
    EXPECT_FLOAT_EQ(hint->font_size, 9.0f);
}

TEST(Header, PolicyHintFromUndoAllShowsInTheClickFrameAndStays) {
    PageWorld world;
    PageHarness page;
    // The confirmation needs at least one record to act on. This one names a value that does not
    // exist, so the undo succeeds without changing the registry.
    world.app.backup[std::string(POLICY_KEY) + "|Nothing"] = Missing{};  // nothing to put back
    // Opens the confirmation directly, leaving out the "Undo all" click that normally raises the
    // flag.
    world.app.confirm_undo = true;
    page.settle(world.app);
    ASSERT_FALSE(page.shows(POLICY_HINT));
    page.click(world.app, "Yes, undo all");
    EXPECT_TRUE(page.shows(POLICY_HINT)) << "the bar runs before the hint is read";
    // Further frames prove that the hint is kept as state, not drawn just once by the click.
    for (int i = 0; i < 3; ++i) page.frame(world.app);
    EXPECT_TRUE(page.shows(POLICY_HINT));
}

TEST(Header, WhatsNewBoxUntilOk) {
    // Must match the text the page shows for the current version, character by character, so it
    // changes together with the change log.
    const std::string change_log =
        "New While gaming group: background tabs freeze and wake up less, no background network "
        "or time checks, and optional switches that make Chrome give way to your game, limit its "
        "RAM, and stop Cast and autoplay. The app now also checks for updates every 30 minutes "
        "while it's open.";
    PageWorld world;
    PageHarness page;
    world.app.show_whats_new = true;
    // Gives the page a status line to draw, as the order check below needs something under the
    // box. It is stamped by the world's own clock, the one the app runs on.
    world.app.status = StatusLine{"status text", true, world.clock.now()};
    page.settle(world.app);

    const SeenItem* heading = page.find("Updated to v" + std::string(APP_VERSION));
    ASSERT_NE(heading, nullptr);
    EXPECT_TRUE(heading->has_colour(ui::GREEN));
    EXPECT_FLOAT_EQ(heading->font_size, 13.0f);
    ASSERT_TRUE(page.shows(change_log));
    // y grows downwards, so the heading lies below the counts when its top is greater than their
    // bottom.
    EXPECT_GT(heading->rect.Min.y, page.find("0 of 32 on")->rect.Max.y);
    EXPECT_LT(page.find(change_log)->rect.Max.y, page.find("status text")->rect.Min.y)
        << "between the summary block and the status line";

    page.click(world.app, "OK");
    EXPECT_FALSE(world.app.show_whats_new);
    EXPECT_TRUE(page.shows(change_log)) << "the click's frame still draws the box";
    page.frame(world.app);
    EXPECT_FALSE(page.shows(change_log));
    EXPECT_FALSE(page.shows("Updated to v" + std::string(APP_VERSION)));
}

}  // namespace
}  // namespace tirzel::test
