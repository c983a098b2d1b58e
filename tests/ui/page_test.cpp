// The page as a whole: sections in order, groups, the footnote, the frame and scrolling.
#include <gtest/gtest.h>

#include "core/catalogue.h"
#include "core/tweak_state.h"
#include "ui/page_world.h"

namespace tirzel::test {
namespace {

using namespace std::chrono_literals;

// Tests find items by these texts, so a wording change on the page has to be repeated here.
constexpr std::string_view INTRO =
    "Makes Google Chrome more private and faster using Chrome's own settings. Everything can be "
    "undone.";
constexpr std::string_view KEEPS_WORKING =
    "Keeps working: Google sync, Netflix and Spotify, Claude in Chrome and all your extensions.";
constexpr std::string_view NOT_FOUND =
    "Google Chrome was not found on this PC. The settings still get saved and apply once Chrome "
    "is installed.";
constexpr std::string_view SUBTITLE =
    "For when Chrome stays open in the background while you play THE FINALS or other games.";
constexpr std::string_view FOOTNOTE =
    "Tirzel never touches Google sync, sign-in, Widevine (Netflix), Safe Browsing or extension "
    "rules. Backups are kept in C:\\ProgramData\\Tirzel.";

// Screen y grows downwards, so a smaller result stands higher on the page. A label that was not
// drawn throws with its text, which fails the test by name instead of dereferencing null.
float top(const PageHarness& page, std::string_view label) {
    const SeenItem* item = page.find(label);
    if (!item) throw std::runtime_error("missing " + std::string(label));
    return item->rect.Min.y;
}

TEST(Page, SectionsStandInScreenOrder) {
    for (bool chrome_found : {false, true}) {
        SCOPED_TRACE(chrome_found ? "chrome_found" : "chrome_missing");
        // A new world and harness for each pass, so nothing drawn or scrolled in the first pass
        // reaches the second.
        PageWorld world;
        PageHarness page;
        world.app.chrome_found = chrome_found;
        page.settle(world.app);
        EXPECT_LT(top(page, "Tirzel"), top(page, INTRO));
        EXPECT_LT(top(page, INTRO), top(page, KEEPS_WORKING));
        EXPECT_TRUE(page.find(KEEPS_WORKING)->has_colour(ui::LIGHT_BLUE));
        EXPECT_EQ(page.shows(NOT_FOUND), !chrome_found);
        // The notice takes its place between the "Keeps working" line and the counter. Both
        // neighbours are compared, because either check alone would accept it on the wrong side of
        // the other.
        if (!chrome_found) {
            EXPECT_TRUE(page.find(NOT_FOUND)->has_colour(ui::AMBER));
            EXPECT_LT(top(page, KEEPS_WORKING), top(page, NOT_FOUND));
            EXPECT_LT(top(page, NOT_FOUND), top(page, "0 of 32 on"));
        }
        EXPECT_LT(top(page, "0 of 32 on"), top(page, "Automatic update checks are off"));
        EXPECT_LT(top(page, "Automatic update checks are off"), top(page, "Privacy"));
        EXPECT_LT(top(page, "Less clutter"), top(page, FOOTNOTE));
    }
}

TEST(Page, EveryRowStandsUnderItsOwnGroupInCatalogueOrder) {
    PageWorld world;
    PageHarness page;
    page.settle(world.app);
    // Must list the groups in the order of their enum values: the rows below use the enum value as
    // an index into the tops collected from this list.
    const TweakGroup groups[] = {TweakGroup::Privacy, TweakGroup::Speed, TweakGroup::WhileGaming,
                                 TweakGroup::LessClutter};
    std::vector<float> heading_tops;
    for (TweakGroup group : groups) {
        const SeenItem* heading = page.find(group_heading(group));
        ASSERT_NE(heading, nullptr);
        EXPECT_TRUE(heading->has_colour(ui::GREEN));
        EXPECT_FLOAT_EQ(heading->font_size, 17.0f);
        heading_tops.push_back(heading->rect.Min.y);
    }
    // A lower bound for the last group, which has no heading after it. With four groups, index 3
    // is compared with entry 4, and this is that entry.
    heading_tops.push_back(1e9f);
    EXPECT_TRUE(std::is_sorted(heading_tops.begin(), heading_tops.end()));

    // The top of the latest row seen in each group, one slot per group. Rows of different groups
    // may alternate in the catalogue; only the order within a group is checked.
    std::vector<float> last_in_group(4, 0.0f);
    for (const Tweak& tweak : catalogue()) {
        const auto g = static_cast<std::size_t>(tweak.group);
        const float y = page.find("##switch_" + std::string(tweak.id))->rect.Min.y;
        EXPECT_GT(y, heading_tops[g]) << tweak.id;
        EXPECT_LT(y, heading_tops[g + 1]) << tweak.id;
        // Strictly greater, so two rows of one group at the same height fail as well as swapped
        // ones.
        EXPECT_GT(y, last_in_group[g]) << tweak.id << " keeps catalogue order";
        last_in_group[g] = y;
    }
    const SeenItem* subtitle = page.find(SUBTITLE);
    ASSERT_NE(subtitle, nullptr);
    EXPECT_TRUE(subtitle->has_colour(ui::GREY));
    EXPECT_FLOAT_EQ(subtitle->font_size, 9.0f);
    // Index 2 is the While Gaming heading. The subtitle has to start below it and end, by its
    // bottom edge, above the background mode switch, so that the two do not overlap.
    EXPECT_GT(subtitle->rect.Min.y, heading_tops[2]);
    EXPECT_LT(subtitle->rect.Max.y, page.find("##switch_background_mode")->rect.Min.y);
}

TEST(Page, FootnoteNamesTheFixedFolder) {
    PageWorld world;
    PageHarness page;
    page.settle(world.app);
    const SeenItem* footnote = page.find(FOOTNOTE);
    ASSERT_NE(footnote, nullptr) << "ProgramData points elsewhere, the text stays";
    EXPECT_TRUE(footnote->has_colour(ui::GREY));
    EXPECT_FLOAT_EQ(footnote->font_size, 9.0f);
}

// Reaches the scrolling window through a row inside it, so no window name is needed here. The page
// must have been drawn first, or there is no item to take the window from.
ImGuiWindow* scroll_area(const PageHarness& page) {
    return page.find("##switch_metrics")->window;
}

TEST(Page, ShortPageFillsTheWindowAndTallOneScrollsVerticallyOnly) {
    {
        PageWorld world;
        PageHarness page(ImVec2(860.0f, 6000.0f));
        page.settle(world.app);
        const ImGuiWindow* area = scroll_area(page);
        // The window leaves 8 pixels on each side, so 860 gives 844 across and 6000 gives 5984
        // down.
        EXPECT_FLOAT_EQ(area->Size.x, 860.0f - 16.0f);
        EXPECT_FLOAT_EQ(area->Size.y, 6000.0f - 16.0f) << "fills the frame although shorter";
        // ScrollMax is the distance the content reaches beyond the view; zero means that there is
        // nothing to scroll.
        EXPECT_EQ(area->ScrollMax.y, 0.0f);
    }
    {
        PageWorld world;
        PageHarness page(ImVec2(640.0f, 480.0f));
        page.settle(world.app);
        const ImGuiWindow* area = scroll_area(page);
        // The view is at most 480 pixels high, so the page has to be more than twice that to leave
        // over 1000 pixels to scroll.
        EXPECT_GT(area->ScrollMax.y, 1000.0f);
        EXPECT_EQ(area->ScrollMax.x, 0.0f);
        // Without this check, text cut off at the right edge could pass, as a window without
        // horizontal scrolling may still clip its content. The right margin starts at 632.
        EXPECT_LE(page.find(KEEPS_WORKING)->rect.Max.x, 640.0f - 8.0f) << "text wraps instead";
    }
}

TEST(Page, FrameFillsTheWindowWithThePanelColour) {
    PageWorld world;
    PageHarness page(ImVec2(860.0f, 700.0f));
    page.settle(world.app);
    // The fill has to cover the 8 pixel margin too, which lies outside the scrolling window
    // checked below.
    EXPECT_TRUE(page.has_fill(ImRect(0.0f, 0.0f, 860.0f, 700.0f), ui::PANEL));
    // RootWindow leads from the scrolling child up to the top-level window, which must have the
    // full size with no margin.
    const ImGuiWindow* root = scroll_area(page)->RootWindow;
    EXPECT_FLOAT_EQ(root->Size.x, 860.0f);
    EXPECT_FLOAT_EQ(root->Size.y, 700.0f);
    EXPECT_FLOAT_EQ(scroll_area(page)->Pos.x, 8.0f);
    EXPECT_FLOAT_EQ(scroll_area(page)->Pos.y, 8.0f);
}

TEST(Page, KeyboardActivationOfAFocusedWidgetCountsAsAClick) {
    // One widget per case: `setup` brings the app into the state in which the widget can be used,
    // and `clicked` reads the effect from the app, not from the page.
    struct Case {
        const char* name;
        const char* widget;
        std::function<void(PageWorld&)> setup;
        std::function<bool(const PageWorld&)> clicked;
    };
    // Gives the undo cases a backup to work on. Records are keyed by registry path and value name,
    // joined with a bar.
    auto with_record = [](PageWorld& w) {
        w.app.backup[std::string(POLICY_KEY) + "|MetricsReportingEnabled"] = Missing{};
    };
    // Each `clicked` has to be false before the key is pressed. That is why the update check case
    // moves the clock on by a second: the world starts with last_check equal to the current time,
    // which would already count as a check.
    const Case cases[] = {
        {"apply_recommended", "Apply recommended", [](PageWorld&) {},
         [](const PageWorld& w) { return w.app.tweak_states[0] == TweakState::On; }},
        {"turn_on_all", "Turn on all", [](PageWorld&) {},
         [](const PageWorld& w) { return w.app.tweak_states.back() == TweakState::On; }},
        {"undo_all", "Undo all", with_record,
         [](const PageWorld& w) { return w.app.confirm_undo; }},
        {"yes_undo_all", "Yes, undo all",
         [&](PageWorld& w) {
             with_record(w);
             w.app.confirm_undo = true;
         },
         [](const PageWorld& w) { return w.app.backup.empty() && !w.app.confirm_undo; }},
        {"cancel", "Cancel",
         [&](PageWorld& w) {
             with_record(w);
             // The record is what tells Cancel from a confirmed undo: both close the question, but
             // only Cancel may leave the backup filled.
             w.app.confirm_undo = true;
         },
         [](const PageWorld& w) { return !w.app.confirm_undo && !w.app.backup.empty(); }},
        {"whats_new_ok", "OK", [](PageWorld& w) { w.app.show_whats_new = true; },
         [](const PageWorld& w) { return !w.app.show_whats_new; }},
        {"check_for_updates", "Check for updates",
         [](PageWorld& w) { w.clock.set(w.clock.now() + 1s); },
         [](const PageWorld& w) { return w.app.last_check == w.clock.now(); }},
        {"auto_update_checkbox", "Update automatically (on start and every 30 minutes)",
         [](PageWorld&) {}, [](const PageWorld& w) { return w.app.auto_update; }},
        {"switch", "##switch_metrics", [](PageWorld&) {},
         [](const PageWorld& w) { return w.app.tweak_states[0] == TweakState::On; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageWorld world;
        PageHarness page;
        // Runs before the first frame, so the page is laid out from the prepared state and the
        // widget is there to be focused.
        c.setup(world);
        page.settle(world.app);
        // Guards the case itself: an effect already present would let the test pass without the
        // key doing anything.
        ASSERT_FALSE(c.clicked(world)) << "not before the key";
        page.activate_with_keyboard(world.app, c.widget);
        EXPECT_TRUE(c.clicked(world));
        // Joins any check that the key started while the page still exists. The page was declared
        // after the world and is destroyed first, before the world's destructor joins.
        world.wait_for_check_end();
    }
}

TEST(Page, HoldingCtrlTabShowsNoWindowSwitcher) {
    // The page is the only window; ImGui's window list would only cover it.
    PageWorld world;
    PageHarness page(ImVec2(860.0f, 700.0f));
    page.settle(world.app);
    page.activate_with_keyboard(world.app, "##switch_metrics");  // the keyboard is in use
    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = 0.1f;
    io.KeyCtrl = true;
    io.KeysDown[9] = true;
    for (int i = 0; i < 6; ++i) page.frame(world.app);  // held well past the list's delay
    const ImGuiWindow* list = ImGui::FindWindowByName("###NavWindowingList");
    // ImGui keeps a window it has once created, so a list that exists but is not active is as good
    // as none.
    EXPECT_TRUE(list == nullptr || !list->Active) << "the window switcher is drawn";
    // Checked apart from the list, since ImGui can highlight the target window on its own.
    EXPECT_EQ(GImGui->NavWindowingTargetAnim, nullptr) << "no window is highlighted for switching";
    io.KeyCtrl = false;
    io.KeysDown[9] = false;
    // One frame with both keys up lets ImGui see the release; otherwise the next activation would
    // arrive with Ctrl still held.
    page.frame(world.app);
    page.activate_with_keyboard(world.app, "##switch_metrics");
    // Off, because this is the second activation: the first, before Ctrl+Tab, had turned the same
    // switch on.
    EXPECT_EQ(world.app.tweak_states[0], TweakState::Off) << "the keyboard still reaches the switches";
}

}  // namespace
}  // namespace tirzel::test
