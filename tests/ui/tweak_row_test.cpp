// Tweak rows: clicks on the switch in each state, badges, notes and the knob.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/catalogue.h"
#include "core/data_files.h"
#include "core/text.h"
#include "core/tweak_state.h"
#include "ui/page_world.h"
#include "ui/widgets.h"

namespace tirzel::test {
namespace {

// The tests compare these texts with what the page draws and stores, so a change of wording in the
// catalogue or the row has to be made here too. The tweak counts as on when this policy value is
// 0, because it turns reporting off.
constexpr std::string_view METRICS = "MetricsReportingEnabled";
constexpr std::string_view METRICS_TITLE = "Usage and crash reports off";
constexpr std::string_view DIFFERENT = "Set differently by another program";

TEST(TweakRow, ClickSwitchesByStateAndStatusShowsFromTheNextFrame) {
    struct Case {
        const char* name;
        // An empty optional leaves the value out of the registry, which is the off state; 0 is on,
        // and 1 is a value set differently.
        std::optional<std::uint32_t> before;
        bool on_after;
        const char* status;
    };
    const Case cases[] = {
        {"off_turns_on", std::nullopt, true, "Usage and crash reports off: on"},
        {"on_turns_off", 0, false, "Usage and crash reports off: off"},
        {"set_differently_turns_on", 1, true, "Usage and crash reports off: on"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageWorld world;
        PageHarness page;
        // The value has to be in place before rescan(), because the row is drawn from the
        // tweak_states that the scan fills and not from the registry itself.
        if (c.before) world.set_dword(POLICY_KEY, METRICS, *c.before);
        rescan(world.app);
        page.settle(world.app);

        page.click(world.app, "##switch_metrics");
        EXPECT_FALSE(page.shows(c.status)) << "the status line stands above the rows";
        // Comparing with an optional that holds 1 keeps the missing value apart from the value 0;
        // neither of them gives the badge.
        const bool was_different = c.before == std::optional<std::uint32_t>(1);
        EXPECT_EQ(page.find_in_row("metrics", DIFFERENT) != nullptr, was_different)
            << "the click's frame draws the badges from the state before the click";
        if (c.on_after) {
            EXPECT_EQ(world.dword(POLICY_KEY, METRICS), 0u);
        } else {
            // Turning off removes the value and does not write the opposite 1, which the page
            // would report as set differently.
            EXPECT_FALSE(world.has_value(POLICY_KEY, METRICS));
        }
        // Index 0 is the metrics tweak, so this and the later checks of tweak_states[0] rely on it
        // standing first in the catalogue.
        EXPECT_EQ(world.app.tweak_states[0], c.on_after ? TweakState::On : TweakState::Off)
            << "rescanned after the click";

        // One more frame is needed for the result: the status line is drawn before the rows, so
        // the click came too late for it, and the badge now follows the rescanned state.
        page.frame(world.app);
        const SeenItem* status = page.find(c.status);
        ASSERT_NE(status, nullptr);
        EXPECT_TRUE(status->has_colour(ui::GREEN));
        EXPECT_EQ(page.find_in_row("metrics", DIFFERENT), nullptr);
    }
}

TEST(TweakRow, KeyboardActivationOfTheFocusedSwitchSwitches) {
    PageWorld world;
    PageHarness page;
    page.settle(world.app);
    // The keyboard path has to end in the same registry write and the same rescan as a mouse
    // click.
    page.activate_with_keyboard(world.app, "##switch_metrics");
    EXPECT_EQ(world.dword(POLICY_KEY, METRICS), 0u);
    EXPECT_EQ(world.app.tweak_states[0], TweakState::On);
}

TEST(TweakRow, KeyboardFocusIsVisibleOnTheSwitch) {
    PageWorld world;
    PageHarness page;
    page.settle(world.app);
    const ui::Colour focus{192, 192, 192};  // the look's navigation highlight
    // The highlight is drawn around the switch, so the searched area is widened by 5 pixels on
    // each side; the bare rectangle could miss it.
    auto around = [&](std::string_view id) {
        ImRect rect = page.find("##switch_" + std::string(id))->rect;
        rect.Expand(5.0f);
        return rect;
    };
    // Checked before the key press as well, so the later match cannot come from something that is
    // drawn there in this colour anyway.
    EXPECT_FALSE(page.has_fill(around("metrics"), focus));
    page.activate_with_keyboard(world.app, "##switch_metrics");
    EXPECT_TRUE(page.has_fill(around("metrics"), focus));
    EXPECT_FALSE(page.has_fill(around("url_data"), focus)) << "only the focused switch";
}

TEST(TweakRow, FailedSwitchShowsRedTextAtOnceAndRedStatusNextFrame) {
    PageWorld world;
    PageHarness page;
    // The in-memory registry refuses just this one value, so the click goes through the page's
    // normal path and fails at the write.
    world.memory.fail_set_value(POLICY_KEY, METRICS, reg::error_access_denied);
    page.settle(world.app);

    page.click(world.app, "##switch_metrics");
    ASSERT_EQ(world.app.tweak_errors.count("metrics"), 1u);
    // The expected text is taken from the app's own error map, keyed by tweak id, so the test
    // checks where and how the message is drawn and not its wording.
    const std::string error = world.app.tweak_errors.at("metrics");
    const SeenItem* under_row = page.find_in_row("metrics", error);
    ASSERT_NE(under_row, nullptr) << "the failure text shows in the click's frame";
    EXPECT_TRUE(under_row->has_colour(ui::RED));
    EXPECT_FLOAT_EQ(under_row->font_size, 9.0f);
    // A single refused write shows its text under the row but does not bring up the policy hint.
    EXPECT_FALSE(world.app.show_policy_hint);

    page.frame(world.app);
    const SeenItem* status = page.find(std::string(METRICS_TITLE) + ": could not be changed");
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(status->has_colour(ui::RED));
    // The write failed, so the registry still lacks the value and the scan after the click finds
    // Off, not the state that the user asked for.
    EXPECT_EQ(world.app.tweak_states[0], TweakState::Off);
    EXPECT_TRUE(page.has_fill(page.find("##switch_metrics")->rect, ui::SWITCH_OFF))
        << "the switch shows the rescanned state again";
}

// Returns the row's badges from left to right. It keeps the items whose label is one of the known
// badge texts, then sorts them by their left edge, so the result is the order seen on screen and
// not the order of drawing. Only x is compared, so the badges must stand on one line. A new badge
// has to be added to the list, or the tests will not notice it.
std::vector<std::string> badges_of(const PageHarness& page, std::string_view id) {
    static const std::vector<std::string> badge_texts = {
        "Recommended", "Set before Tirzel", "Set differently by another program",
        "Also switched in Pellcrest", "Installed in Chrome"};
    std::vector<const SeenItem*> found;
    for (const SeenItem* item : page.row_items(id)) {
        if (std::find(badge_texts.begin(), badge_texts.end(), item->label) != badge_texts.end()) {
            found.push_back(item);
        }
    }
    std::sort(found.begin(), found.end(),
              [](const SeenItem* a, const SeenItem* b) { return a->rect.Min.x < b->rect.Min.x; });
    std::vector<std::string> labels;
    for (const SeenItem* item : found) labels.push_back(item->label);
    return labels;
}

// Gives the form in which sibling_keys holds an entry: the backup key of the tweak's entry, in
// lower case. The index must be below the tweak's number of entries.
std::string lower_key(std::string_view id, std::size_t entry) {
    return unicode_lower(backup_key(tweak_by_id(id).entries[entry]));
}

TEST(TweakRow, BadgesFollowTheirConditionsInOrder) {
    struct Case {
        const char* name;
        const char* id;
        std::function<void(PageWorld&)> setup;  // runs after the rescan
        std::vector<std::string> badges;
    };
    // This is the shape of a backup key: registry path, a bar, value name. The cases use it as it
    // stands for the backup and in lower case for the sibling's keys.
    const std::string metrics_key = std::string(POLICY_KEY) + "|" + std::string(METRICS);
    const Case cases[] = {
        {"recommended_only", "metrics", [](PageWorld&) {}, {"Recommended"}},
        {"not_recommended_none", "labs_icon", [](PageWorld&) {}, {}},
        {"set_before",
         "metrics",
         [](PageWorld& w) {
             // The badge needs the scanned state On, so the value is written and scanned before
             // the first scan is filled in. The extra url_data entry shows that a tweak is looked
             // up in the list and need not stand first.
             w.turn_on("metrics");
             rescan(w.app);
             w.app.first_scan.on_before = {"url_data", "metrics"};
         },
         {"Recommended", "Set before Tirzel"}},
        {"set_before_gone_once_recorded",
         "metrics",
         [&](PageWorld& w) {
             w.turn_on("metrics");
             rescan(w.app);
             w.app.first_scan.on_before = {"metrics"};
             // A record in the backup means that Tirzel has taken over this value, so the badge
             // goes although the tweak is on and still listed in on_before.
             w.app.backup[metrics_key] = Missing{};
         },
         {"Recommended"}},
        {"set_before_needs_on",
         "metrics",
         [](PageWorld& w) { w.app.first_scan.on_before = {"metrics"}; },
         {"Recommended"}},
        {"set_differently",
         "metrics",
         [](PageWorld& w) {
             // The value 1 gives the differing state and not On. The tweak is listed in on_before
             // too, but that badge needs On, so the amber one stands alone.
             w.set_dword(POLICY_KEY, METRICS, 1);
             rescan(w.app);
             w.app.first_scan.on_before = {"metrics"};
         },
         {"Recommended", "Set differently by another program"}},
        {"sibling_ignores_case",
         "labs_icon",
         [](PageWorld& w) { w.app.sibling_keys = {"other|key", lower_key("labs_icon", 0)}; },
         {"Also switched in Pellcrest"}},
        {"sibling_two_entries_one_badge",
         "webrtc_logs",
         [](PageWorld& w) {
             // Both entries of this tweak match a sibling key, yet the row must show a single
             // badge: the question is whether some entry matches, not how many do.
             w.app.sibling_keys = {lower_key("webrtc_logs", 0), lower_key("webrtc_logs", 1)};
         },
         {"Recommended", "Also switched in Pellcrest"}},
        {"sibling_needs_lower_case_match",
         "labs_icon",
         [](PageWorld& w) { w.app.sibling_keys = {backup_key(tweak_by_id("labs_icon").entries[0]) + "x"}; },
         {}},
        {"adblock_installed",
         "adblock",
         [](PageWorld& w) { w.app.adblock_installed = true; },
         {"Recommended", "Installed in Chrome"}},
        {"every_badge_of_an_on_row",
         "metrics",
         [&](PageWorld& w) {
             // These are the badges that can stand together on this row while it is on. "Set
             // differently by another program" belongs to another state and cannot join them.
             w.turn_on("metrics");
             rescan(w.app);
             w.app.first_scan.on_before = {"metrics"};
             w.app.sibling_keys = {unicode_lower(metrics_key)};
         },
         {"Recommended", "Set before Tirzel", "Also switched in Pellcrest"}},
    };
    const std::map<std::string, ui::Colour> colours = {
        {"Recommended", ui::GREEN},
        {"Set before Tirzel", ui::LIGHT_BLUE},
        {"Set differently by another program", ui::AMBER},
        {"Also switched in Pellcrest", ui::LIGHT_BLUE},
        {"Installed in Chrome", ui::GREEN}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageWorld world;
        PageHarness page;
        c.setup(world);
        // Setup changes the app before the first frame is drawn, so the badges read below come
        // from the finished state.
        page.settle(world.app);
        // The whole list is compared, so a missing badge, a surplus one and a wrong order all
        // fail, and an empty list means that none may be shown.
        EXPECT_EQ(badges_of(page, c.id), c.badges);
        for (const std::string& text : c.badges) {
            const SeenItem* badge = page.find_in_row(c.id, text);
            EXPECT_TRUE(badge->has_colour(colours.at(text))) << text;
            EXPECT_FLOAT_EQ(badge->font_size, 9.0f) << text;
        }
    }
}

// "backup.json" was held at start: the first scan taken then could not see that metrics holds
// our own value, so it counts it as set before. No row claims that until the records are read;
// then the first scan on disk decides, and only url_data was on before.
TEST(TweakRow, NoSetBeforeBadgeWhileTheBackupIsUnread) {
    PageWorld world;
    world.turn_on("metrics");
    world.turn_on("url_data");
    BackupMap records;
    // Each entry of the metrics tweak gets a record with the earlier value 1, so once the file is
    // read the tweak counts as changed by Tirzel.
    for (const PolicyEntry& entry : tweak_by_id("metrics").entries) records.emplace(backup_key(entry), Dword{1});
    std::filesystem::create_directories(world.data_folder());
    write_text(world.data_folder() / "backup.json", serialize_backup(records));
    // The scan on disk disagrees on purpose with the one set in memory below: it lists url_data
    // alone, so the badges at the end tell which of the two is in use.
    write_text(world.data_folder() / "first_scan.json",
               serialize_first_scan(FirstScan{.done = true, .on_before = {"url_data"}}));
    // As App::create leaves it when the file could not be read.
    world.app.backup_unread = true;
    // Marks the scan in memory as a stopgap, to be replaced by the one on disk as soon as the
    // backup can be read.
    world.app.first_scan_provisional = true;
    world.app.first_scan.on_before = {"metrics", "url_data"};
    rescan(world.app);

    PageHarness page;
    page.settle(world.app);
    // Both tweaks are on and both are in the provisional list, but neither row may claim it while
    // the records are unread. For url_data the claim would even be true; it is held back all the
    // same.
    EXPECT_EQ(badges_of(page, "metrics"), std::vector<std::string>{"Recommended"});
    EXPECT_EQ(badges_of(page, "url_data"), std::vector<std::string>{"Recommended"});

    page.click(world.app, "##switch_preload");  // reads the records first
    // The switch touches a third tweak, so reading the records is its only effect on the two rows
    // checked next. If the read had not happened, those checks would say nothing.
    ASSERT_FALSE(world.app.backup_unread);
    page.settle(world.app);
    // For metrics two things now speak against the badge: it has backup records, and the scan on
    // disk does not list it. For url_data the disk scan lists it and no record exists, so its
    // badge appears.
    EXPECT_EQ(badges_of(page, "metrics"), std::vector<std::string>{"Recommended"}) << "in the backup";
    EXPECT_EQ(badges_of(page, "url_data"), (std::vector<std::string>{"Recommended", "Set before Tirzel"}));
}

TEST(TweakRow, AdblockHintOnlyWhileOnAndNotInstalled) {
    const std::string hint =
        "Chrome installs it on its next start and then asks once whether to enable it. Click "
        "\"Enable extension\" there.";
    // The hint needs both conditions, on and not installed. Each of the last two cases breaks
    // exactly one of them.
    struct Case { const char* name; bool on; bool installed; bool hint; };
    const Case cases[] = {{"on_not_installed", true, false, true},
                          {"on_installed", true, true, false},
                          {"off_not_installed", false, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageWorld world;
        PageHarness page;
        if (c.on) world.turn_on("adblock");
        rescan(world.app);
        // Set after the rescan, so that the value of the case is the one the page is drawn from.
        world.app.adblock_installed = c.installed;
        page.settle(world.app);
        const SeenItem* shown = page.find_in_row("adblock", hint);
        EXPECT_EQ(shown != nullptr, c.hint);
        if (shown) {
            EXPECT_TRUE(shown->has_colour(ui::LIGHT_BLUE));
        }
    }
}

TEST(TweakRow, WarningShowsInAmberAlsoWhenOff) {
    PageWorld world;
    PageHarness page;
    // Nothing has been turned on in this world, so each warning found below belongs to a tweak
    // that is off.
    page.settle(world.app);
    // Counts the tweaks with a warning, because the loop skips the others: with no warning in the
    // catalogue it would check nothing and still pass.
    int warned = 0;
    for (const Tweak& tweak : catalogue()) {
        if (!tweak.warning) continue;
        ++warned;
        const SeenItem* warning = page.find_in_row(tweak.id, *tweak.warning);
        // An assertion and not an expectation, because the next lines read through the pointer.
        ASSERT_NE(warning, nullptr) << tweak.id;
        EXPECT_TRUE(warning->has_colour(ui::AMBER)) << tweak.id;
        EXPECT_FLOAT_EQ(warning->font_size, 9.0f) << tweak.id;
        EXPECT_NE(page.find_in_row(tweak.id, tweak.description), nullptr) << tweak.id;
    }
    EXPECT_GT(warned, 0);
}

TEST(TweakRow, TitleIsStrongAndCentredWithTheSwitch) {
    PageWorld world;
    PageHarness page;
    // The tweak is off, so this entry must not add a badge; the row keeps "Recommended" as the one
    // next to its title.
    world.app.first_scan.on_before = {"metrics"};
    page.settle(world.app);
    const SeenItem* toggle = page.find("##switch_metrics");
    const SeenItem* title = page.find_in_row("metrics", METRICS_TITLE);
    const SeenItem* badge = page.find_in_row("metrics", "Recommended");
    ASSERT_TRUE(toggle && title && badge);
    // The animation tests build on this size. The knob's centre rests 11 pixels, half the height,
    // from either end, so its offset from the left edge is 11 when off and 40 - 11 = 29 when on.
    EXPECT_FLOAT_EQ(toggle->rect.GetWidth(), 40.0f);
    EXPECT_FLOAT_EQ(toggle->rect.GetHeight(), 22.0f);
    EXPECT_TRUE(title->has_colour(ui::STRONG_TEXT));
    EXPECT_NEAR(title->rect.GetCenter().y, toggle->rect.GetCenter().y, 1.0f);
    EXPECT_NEAR(badge->rect.GetCenter().y, toggle->rect.GetCenter().y, 1.5f);
    EXPECT_LT(toggle->rect.Max.x, title->rect.Min.x);
    EXPECT_LT(title->rect.Max.x, badge->rect.Min.x);
}

TEST(ToggleSwitch, KnobRestsOnFirstShowAndGlidesAfterAChange) {
    PageWorld world;
    PageHarness page;
    // One tweak on and one off, so the first frame shows both resting positions side by side.
    world.turn_on("url_data");
    rescan(world.app);
    // A single frame and not settle(): a knob that wrongly glided into place on first show would
    // have arrived by the time the page had settled.
    page.frame(world.app);
    const ImRect off = page.find("##switch_metrics")->rect;
    const ImRect on = page.find("##switch_url_data")->rect;
    EXPECT_NEAR(*page.knob_x(off), off.Min.x + 11.0f, 0.5f) << "off: at rest on the left";
    EXPECT_NEAR(*page.knob_x(on), on.Max.x - 11.0f, 0.5f) << "on: at rest on the right";
    page.settle(world.app);
    // Cleared before the click, so the immediate requests counted below come from the knob's
    // movement and not from the first frames.
    world.repainter->clear();

    page.click(world.app, "##switch_metrics");
    auto rect = [&] { return page.find("##switch_metrics")->rect; };
    EXPECT_TRUE(page.has_fill(rect(), ui::SWITCH_ON)) << "the track changes in the click's frame";
    // Positions relative to the switch: the status line appears above and moves the rows.
    auto knob_offset = [&] { return *page.knob_x(rect()) - rect().Min.x; };
    const float rest_on = 40.0f - 11.0f;
    // The first position is read in the click's own frame, which already moves the knob by one
    // step but must leave it more than a pixel short of its goal.
    float previous = knob_offset();
    EXPECT_LT(previous, rest_on - 1.0f) << "the knob has not arrived yet";
    EXPECT_GT(world.repainter->immediate(), 0) << "a moving knob asks for frames";
    int frames = 0;
    // The count of 30 ends the loop if the knob gets stuck, so the test then fails at the position
    // check below and does not hang.
    while (previous < rest_on - 0.01f && frames < 30) {
        page.frame(world.app);
        const float x = knob_offset();
        EXPECT_GE(x, previous);
        previous = x;
        ++frames;
    }
    EXPECT_NEAR(previous, rest_on, 0.5f);
    // The requests from the glide are dropped first. A resting knob that still asked for frames
    // would keep the page repainting for as long as it is open.
    world.repainter->clear();
    page.frame(world.app);
    EXPECT_EQ(world.repainter->immediate(), 0) << "at rest: no more frames asked for";
    // 0.2 s at 60 frames a second are 12 frames, one of which is the click's own; the range leaves
    // room for the eased end, where the last steps are very small.
    EXPECT_GE(frames, 8) << "about 0.2 s at 60 frames per second";
    EXPECT_LE(frames, 14);
}

TEST(ToggleSwitch, GlidesForAFifthOfASecondAfterHalfSecondFrames) {
    // For 12 s after a click the status line asks for a frame every 0.5 s; a switch clicked in
    // that time still travels for 0.2 s, in steps of the display's frame interval.
    struct Case { const char* name; float refresh_hz; };
    const Case cases[] = {{"60_hz", 60.0f}, {"144_hz", 144.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageWorld world;
        PageHarness page;
        // The second field is the display's refresh interval in seconds, here 1/60 or 1/144. The
        // toolkit takes it as the step after a long gap between frames.
        page.set_metrics(ui::ScreenMetrics{1.0f, 1.0f / c.refresh_hz});
        ImGuiIO& io = ImGui::GetIO();
        io.DeltaTime = 1.0f / c.refresh_hz;
        page.settle(world.app);
        page.click(world.app, "##switch_url_data");
        // At 144 Hz, 30 frames last 30/144 = 0.208 s, just over the travel time of 0.2 s; at 60 Hz
        // they last 0.5 s. Fewer frames would leave the first knob moving at the higher rate.
        for (int i = 0; i < 30; ++i) page.frame(world.app);  // that knob is at rest
        ASSERT_TRUE(world.app.status.has_value());

        io.DeltaTime = 0.5f;  // the status line's repaints, then a click between two of them
        for (int i = 0; i < 3; ++i) page.frame(world.app);
        // This click's frame carries an interval of 0.5 s. Taken in full it would be 2.5 times the
        // whole travel, and the knob would jump to its end.
        page.click(world.app, "##switch_metrics");
        io.DeltaTime = 1.0f / c.refresh_hz;
        auto rect = [&] { return page.find("##switch_metrics")->rect; };
        const float rest_on = 40.0f - 11.0f;
        int frames = 0;
        while (*page.knob_x(rect()) - rect().Min.x < rest_on - 0.01f && frames < 200) {
            page.frame(world.app);
            ++frames;
        }
        // At 60 Hz the travel takes 12 steps of 1/60 s. At 144 Hz it takes 0.2 * 144 = 28.8, so 29
        // steps or 0.201 s.
        const float travel_seconds = float(frames + 1) / c.refresh_hz;  // the click's frame moved too
        EXPECT_NEAR(travel_seconds, 0.2f, 0.03f) << frames << " frames";
    }
}

TEST(ToggleSwitch, TravelsForAFifthOfASecondAtEverySteadyFrameRate) {
    // Virtual machines and remote sessions repaint more slowly than the monitor refreshes; the
    // travel still lasts 0.2 s, to within one frame: from the click's frame to the first frame
    // that shows the knob at rest and asks for no more frames.
    struct Case { float refresh_hz; float fps; };
    // The pairs cover frame rates equal to the refresh rate and below it. With a step of one
    // refresh interval for each frame, 144 Hz at 20 frames a second would need 29 frames, or 1.45
    // s.
    const Case cases[] = {{60, 30}, {60, 60}, {144, 60}, {144, 144}, {60, 20}, {144, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.refresh_hz << " Hz, " << c.fps << " fps");
        PageWorld world;
        PageHarness page;
        page.set_metrics(ui::ScreenMetrics{1.0f, 1.0f / c.refresh_hz});
        ImGui::GetIO().DeltaTime = 1.0f / c.fps;
        page.settle(world.app);
        page.click(world.app, "##switch_metrics");
        auto rect = [&] { return page.find("##switch_metrics")->rect; };
        const float rest_on = 40.0f - 11.0f;
        int frames = 0;
        bool at_rest = false;
        while (!at_rest && frames < 100) {
            // Cleared before each frame, so that immediate() tells whether this very frame asked
            // for another one.
            world.repainter->clear();
            page.frame(world.app);
            ++frames;
            // Both conditions are needed: the position alone could be reached while frames are
            // still being asked for, and a lack of requests alone could mean that the knob stopped
            // halfway.
            at_rest = world.repainter->immediate() == 0 &&
                      std::abs(*page.knob_x(rect()) - rect().Min.x - rest_on) < 0.01f;
        }
        ASSERT_TRUE(at_rest);
        const float frame = 1.0f / c.fps;
        // The click's frame is the zero point and is not counted. Example for 60 Hz at 30 frames a
        // second: the first step is 1/60 s and each later one 1/30 s, so 0.2 s are passed in the
        // sixth frame after the click, and 6/30 = 0.2 s.
        EXPECT_NEAR(float(frames) * frame, 0.2f, frame + 1e-3f) << frames << " frames";
    }
}

TEST(ToggleSwitch, KnobOutOfViewArrivesWhileHidden) {
    // "Turn on all" at the top changes rows far below; scrolled to later, they are at rest.
    PageWorld world;
    // The window is 480 pixels high so that the list does not fit and the last row starts below
    // the visible part.
    PageHarness page(ImVec2(860.0f, 480.0f));
    page.settle(world.app);
    // All the rows scroll in this ImGui window. ImGui keeps the window object from frame to frame,
    // so the pointer can be used again for the later scrolling.
    ImGuiWindow* area = page.find("##switch_metrics")->window;
    const std::string last = "##switch_" + std::string(catalogue().back().id);
    EXPECT_EQ(page.find(last), nullptr) << "the last row starts out of view";
    // The row has to be seen once while off, so that its position is remembered. On a first sight
    // the knob is placed at its goal at once, and the test would pass without showing anything.
    // ImGui applies the new scroll position when the window next begins, so a frame must follow.
    ImGui::SetScrollY(area, area->ScrollMax.y);
    page.frame(world.app);
    ASSERT_NE(page.find(last), nullptr) << "seen once, at rest";
    ImGui::SetScrollY(area, 0.0f);
    page.settle(world.app);

    page.click(world.app, "Turn on all");
    for (int i = 0; i < 20; ++i) page.frame(world.app);  // a third of a second
    ImGui::SetScrollY(area, area->ScrollMax.y);
    // One frame only: the knob has to be at its goal in the first frame that shows the row again,
    // not after a late glide.
    page.frame(world.app);
    const SeenItem* toggle = page.find(last);
    ASSERT_NE(toggle, nullptr);
    EXPECT_TRUE(page.has_fill(toggle->rect, ui::SWITCH_ON));
    EXPECT_NEAR(*page.knob_x(toggle->rect), toggle->rect.Max.x - 11.0f, 0.5f);
}

}  // namespace
}  // namespace tirzel::test
