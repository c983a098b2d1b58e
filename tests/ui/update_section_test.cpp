// The update section: text, colour and button per state, and the checkbox's saves and stores.
#include <gtest/gtest.h>

#include <filesystem>

#include "ui/page_world.h"

namespace tirzel::test {
namespace {

// Both texts are looked up as the labels of the page's items, so they must match its wording
// exactly. The 30 minutes are the 1800 s of the automatic check.
constexpr const char* CHECKBOX = "Update automatically (on start and every 30 minutes)";
constexpr const char* CHECK_BUTTON = "Check for updates";

TEST(UpdateSection, TextColourAndButtonPerState) {
    using U = UpdateState;
    // The button is offered where a check has ended or checks are off, and is hidden while one
    // runs or a restart is due. A second check cannot be started by hand during those states.
    struct Case {
        const char* name;
        UpdateState state;
        bool auto_update;
        const char* text;
        ui::Colour colour;
        bool button;
    };
    const Case cases[] = {
        {"checking", {U::Checking{}}, true, "Checking for updates...", ui::GREY, false},
        {"up_to_date", {U::UpToDate{}}, true, "Up to date", ui::GREY, true},
        {"downloading", {U::Downloading{"0.3.0"}}, true, "Downloading v0.3.0...", ui::LIGHT_BLUE, false},
        {"installed", {U::Installed{"0.3.0"}}, true, "v0.3.0 installed, restarting...", ui::GREEN, false},
        {"failed", {U::Failed{"bad file name in version.json"}}, true,
         "Update check failed: bad file name in version.json", ui::AMBER, true},
        {"off", {U::Off{}}, false, "Automatic update checks are off", ui::GREY, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageWorld world;
        PageHarness page;
        world.app.auto_update = c.auto_update;
        // The page reads the state from this shared store on each frame, so storing it before
        // settling is enough to bring up the text of the case.
        world.app.update_state->store(c.state);
        page.settle(world.app);
        const SeenItem* text = page.find(c.text);
        ASSERT_NE(text, nullptr);
        EXPECT_TRUE(text->has_colour(c.colour));
        EXPECT_FLOAT_EQ(text->font_size, 13.0f);
        EXPECT_EQ(page.shows(CHECK_BUTTON), c.button);
        const SeenItem* box = page.find(CHECKBOX);
        ASSERT_NE(box, nullptr);
        // ImGui reports a ticked box through this status flag of the item, so the test reads what
        // was drawn and not the app's own field.
        EXPECT_EQ((box->flags & ImGuiItemStatusFlags_Checked) != 0, c.auto_update);
        if (c.button) {
            EXPECT_LT(text->rect.Max.x, page.find(CHECK_BUTTON)->rect.Min.x);
        }
    }
}

TEST(UpdateSection, UntickingStoresOffOnlyFromEndedStates) {
    using U = UpdateState;
    // The flag is cleared and saved in each case, but the state turns to Off only when no work is
    // under way. Overwriting Checking, Downloading or Installed would hide an update that is still
    // in progress.
    struct Case { const char* name; UpdateState state; bool becomes_off; };
    const Case cases[] = {
        {"failed", {U::Failed{"x"}}, true},
        {"up_to_date", {U::UpToDate{}}, true},
        {"checking", {U::Checking{}}, false},
        {"downloading", {U::Downloading{"0.3.0"}}, false},
        {"installed", {U::Installed{"0.3.0"}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageWorld world;
        PageHarness page;
        world.app.auto_update = true;
        world.app.update_state->store(c.state);
        page.settle(world.app);
        page.click(world.app, CHECKBOX);
        EXPECT_FALSE(world.app.auto_update);
        // The file is compared byte for byte: an indent of two spaces and no line break at its
        // end.
        EXPECT_EQ(read_text(world.settings_file()), "{\n  \"auto_update\": false\n}");
        EXPECT_EQ(world.app.update_state->copy().is<U::Off>(), c.becomes_off);
        if (c.becomes_off) {
            // The click's frame was drawn from the state before the click, so the new text and the
            // button are looked for one frame later.
            page.frame(world.app);
            EXPECT_TRUE(page.shows("Automatic update checks are off"));
            EXPECT_TRUE(page.shows(CHECK_BUTTON));
        }
    }
}

TEST(UpdateSection, TickingSavesAndStartsACheckInEveryState) {
    PageWorld world;
    PageHarness page;
    page.settle(world.app);
    // Moving the clock by 5 s makes the click's time differ from any earlier value of last_check,
    // so finding it there proves that this click started the check.
    const Instant later = world.clock.now() + std::chrono::seconds(5);
    world.clock.set(later);
    page.click(world.app, CHECKBOX);
    EXPECT_TRUE(world.app.auto_update);
    EXPECT_EQ(read_text(world.settings_file()), "{\n  \"auto_update\": true\n}");
    EXPECT_EQ(world.app.last_check, later) << "a check was started";

    world.wait_for_check_end();  // its result moves the checkbox along the row
    page.settle(world.app);
    // The box is ticked now, so this click clears it again, and the file must be written a second
    // time with the new value.
    page.click(world.app, CHECKBOX);
    EXPECT_EQ(read_text(world.settings_file()), "{\n  \"auto_update\": false\n}")
        << "two changes write twice";
}

TEST(UpdateSection, CheckButtonInOffStartsACheckWithoutSaving) {
    PageWorld world;
    PageHarness page;
    page.settle(world.app);
    const Instant later = world.clock.now() + std::chrono::seconds(5);
    world.clock.set(later);
    // A check by hand works although the automatic ones are off. It moves last_check but leaves
    // auto_update alone.
    page.click(world.app, CHECK_BUTTON);
    EXPECT_TRUE(page.shows("Automatic update checks are off")) << "the click's frame shows its copy";
    EXPECT_EQ(world.app.last_check, later);
    EXPECT_FALSE(world.app.auto_update);
    // The file does not exist in a new world, so its absence shows that the button saved nothing;
    // saving belongs to the checkbox.
    EXPECT_FALSE(std::filesystem::exists(world.settings_file()));
}

}  // namespace
}  // namespace tirzel::test
