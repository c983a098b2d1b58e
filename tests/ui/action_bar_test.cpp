// The action bar: set buttons, the "Undo all" confirmation and the frame in which each change
// shows, and "Open chrome://policy".
#include <gtest/gtest.h>

#include "core/catalogue.h"
#include "core/tweak_state.h"
#include "ui/page_world.h"

namespace tirzel::test {
namespace {

constexpr std::string_view QUESTION = "Put back every setting from before Tirzel?";

TEST(ActionBar, FreshStartShowsOnlyTheSetButtons) {
    PageWorld world;
    PageHarness page;
    page.settle(world.app);
    ASSERT_TRUE(page.shows("Apply recommended"));
    EXPECT_TRUE(page.find("Apply recommended")->has_colour(ui::STRONG_TEXT));
    EXPECT_TRUE(page.find("Turn on all")->has_colour(ui::TEXT));
    EXPECT_FALSE(page.shows("Undo all"));
    EXPECT_FALSE(page.shows("Open chrome://policy")) << "Chrome was not found";
}

TEST(ActionBar, UndoConfirmationFlowFrameByFrame) {
    PageWorld world;
    PageHarness page;
    page.settle(world.app);

    page.click(world.app, "Turn on all");
    EXPECT_TRUE(page.shows("Undo all")) << "first records show the button in the click's frame";
    EXPECT_EQ(std::count(world.app.tweak_states.begin(), world.app.tweak_states.end(), TweakState::On),
              32);
    page.settle(world.app);

    page.click(world.app, "Undo all");
    EXPECT_TRUE(world.app.confirm_undo);
    EXPECT_FALSE(page.shows(QUESTION)) << "the confirmation shows from the next frame";
    page.frame(world.app);
    ASSERT_TRUE(page.shows(QUESTION));
    EXPECT_TRUE(page.find(QUESTION)->has_colour(ui::AMBER));
    EXPECT_TRUE(page.find("Yes, undo all")->has_colour(ui::RED));
    EXPECT_FALSE(page.shows("Undo all"));

    const auto status_before = world.app.status;
    page.settle(world.app);
    page.click(world.app, "Cancel");
    EXPECT_FALSE(world.app.confirm_undo);
    EXPECT_EQ(world.app.status->text, status_before->text) << "Cancel changes only the flag";
    page.frame(world.app);
    EXPECT_TRUE(page.shows("Undo all"));
    EXPECT_FALSE(page.shows(QUESTION));

    page.settle(world.app);
    page.click(world.app, "Undo all");
    page.settle(world.app);
    page.click(world.app, "Yes, undo all");
    EXPECT_TRUE(page.shows("Cancel")) << "the click's frame still draws Cancel";
    EXPECT_FALSE(world.app.confirm_undo);
    EXPECT_TRUE(world.app.backup.empty());
    EXPECT_FALSE(world.has_value(POLICY_KEY, "MetricsReportingEnabled"));
    page.frame(world.app);
    EXPECT_FALSE(page.shows("Undo all"));
    EXPECT_FALSE(page.shows("Cancel"));
    EXPECT_FALSE(page.shows(QUESTION));
}

TEST(ActionBar, ApplyRecommendedSwitchesOnlyTheRecommended) {
    PageWorld world;
    PageHarness page;
    page.settle(world.app);
    page.click(world.app, "Apply recommended");
    for (std::size_t i = 0; i < world.app.catalogue.size(); ++i) {
        EXPECT_EQ(world.app.tweak_states[i] == TweakState::On, world.app.catalogue[i].recommended)
            << world.app.catalogue[i].id;
    }
    ASSERT_TRUE(world.app.status.has_value());
    EXPECT_TRUE(page.shows(world.app.status->text)) << "the bar's status shows in the same frame";
    page.frame(world.app);
    EXPECT_TRUE(page.shows("18 of 32 on"));
}

TEST(ActionBar, PolicyPageButtonWithHoverTextWhenChromeWasFound) {
    PageWorld world;
    PageHarness page;
    world.install_chrome();
    world.app.chrome_found = true;
    page.settle(world.app);
    ASSERT_TRUE(page.shows("Open chrome://policy"));
    page.hover(world.app, "Open chrome://policy");
    page.frame(world.app);
    EXPECT_TRUE(page.shows(
        "Shows every setting Chrome has received. Click \"Reload policies\" there to apply changes "
        "right away."));

    // A click starts Chrome through the platform and reports nothing, whether or not that works.
    const auto status_before = world.app.status.has_value();
    page.click(world.app, "Open chrome://policy");
    EXPECT_EQ(world.app.status.has_value(), status_before);
}

}  // namespace
}  // namespace tirzel::test
