// The action bar: set buttons, the "Undo all" confirmation and the frame in which each change
// shows, and "Open chrome://policy".
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/catalogue.h"
#include "core/data_files.h"
#include "core/tweak_state.h"
#include "support/chrome_standin.h"
#include "ui/page_world.h"

namespace tirzel::test {
namespace {

// find() compares whole labels, so this must equal the drawn text to the last character.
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

// click() returns after drawing the release frame, and shows() looks at that frame's items. State
// changed by the click can therefore be ahead of the picture by one frame, which is why checks on
// `world.app` and on `page` disagree right after some clicks.
TEST(ActionBar, UndoConfirmationFlowFrameByFrame) {
    PageWorld world;
    PageHarness page;
    page.settle(world.app);

    page.click(world.app, "Turn on all");
    EXPECT_TRUE(page.shows("Undo all")) << "first records show the button in the click's frame";
    // 32 is the whole catalogue, so no tweak may be left off or set differently.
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

    // A copy, so that the comparison after Cancel is with the text from before the click.
    const auto status_before = world.app.status;
    page.settle(world.app);
    page.click(world.app, "Cancel");
    EXPECT_FALSE(world.app.confirm_undo);
    EXPECT_EQ(world.app.status->text, status_before->text) << "Cancel changes only the flag";
    page.frame(world.app);
    EXPECT_TRUE(page.shows("Undo all"));
    EXPECT_FALSE(page.shows(QUESTION));

    page.settle(world.app);
    // Second round through the same question, this time answered with yes. The Cancel above must
    // have left the records in place, or there would be no "Undo all" to click here.
    page.click(world.app, "Undo all");
    page.settle(world.app);
    page.click(world.app, "Yes, undo all");
    EXPECT_TRUE(page.shows("Cancel")) << "the click's frame still draws Cancel";
    EXPECT_FALSE(world.app.confirm_undo);
    // Both halves of the undo are checked: the records are gone and the value that "Turn on all"
    // wrote has left the registry.
    EXPECT_TRUE(world.app.backup.empty());
    EXPECT_FALSE(world.has_value(POLICY_KEY, "MetricsReportingEnabled"));
    page.frame(world.app);
    EXPECT_FALSE(page.shows("Undo all"));
    EXPECT_FALSE(page.shows("Cancel"));
    EXPECT_FALSE(page.shows(QUESTION));
}

// A backup that could not be read at start has unknown records, not none: "Undo all" stays
// offered, and its click reads the file first.
TEST(ActionBar, UndoAllIsOfferedWhileTheBackupIsUnread) {
    PageWorld world;
    world.turn_on("metrics");
    BackupMap records;
    // Missing{} records that the value did not exist before, so undoing has to delete it rather
    // than write an old value back. One record is made for each entry of the tweak, under the same
    // key the program uses.
    for (const PolicyEntry& entry : tweak_by_id("metrics").entries) records.emplace(backup_key(entry), Missing{});
    std::filesystem::create_directories(world.data_folder());
    // The records go to the file only, not into `app.backup`. Undo can remove the value below only
    // after it has read them from there.
    write_text(world.data_folder() / "backup.json", serialize_backup(records));
    world.app.backup_unread = true;  // as App::create leaves it when the file was held open

    PageHarness page;
    page.settle(world.app);
    ASSERT_TRUE(page.shows("Undo all"));
    page.click(world.app, "Undo all");
    page.settle(world.app);
    page.click(world.app, "Yes, undo all");
    // The flag falls once the file has been read. If it stayed up, the button would go on being
    // offered with no records behind it.
    EXPECT_FALSE(world.app.backup_unread);
    EXPECT_FALSE(world.has_value(POLICY_KEY, "MetricsReportingEnabled"));
    ASSERT_TRUE(world.app.status);
    EXPECT_EQ(world.app.status->text, "Undone: Chrome is back to how it was before Tirzel.");
}

TEST(ActionBar, ApplyRecommendedSwitchesOnlyTheRecommended) {
    PageWorld world;
    PageHarness page;
    page.settle(world.app);
    page.click(world.app, "Apply recommended");
    for (std::size_t i = 0; i < world.app.catalogue.size(); ++i) {
        // Comparing two booleans catches both mistakes: a recommended tweak left off and another
        // one switched on. The loop relies on tweak_states[i] belonging to catalogue[i].
        EXPECT_EQ(world.app.tweak_states[i] == TweakState::On, world.app.catalogue[i].recommended)
            << world.app.catalogue[i].id;
    }
    ASSERT_TRUE(world.app.status.has_value());
    EXPECT_TRUE(page.shows(world.app.status->text)) << "the bar's status shows in the same frame";
    page.frame(world.app);
    // 18 is the number of recommended tweaks. The counts line is checked one frame later than the
    // status.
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
    // hover() has already drawn one frame with the mouse on the button. The hover text is looked
    // for in a second one.
    page.frame(world.app);
    EXPECT_TRUE(page.shows(
        "Shows every setting Chrome has received. Click \"Reload policies\" there to apply changes "
        "right away."));
}

// One call of the fake launcher. It keeps copies, so the arguments can be checked after the click
// has returned.
struct LaunchRequest {
    std::string program;
    std::vector<std::string> args;
};

// The click hands the path it finds to the desktop user's launcher and to nothing else: the
// stand-in at that path must not run (we would have started it with our own rights), also when
// the launcher fails. Nothing is reported either way.
TEST(ActionBar, PolicyPageClickAsksOnlyTheDesktopUserLauncher) {
    for (const bool launcher_works : {true, false}) {
        SCOPED_TRACE(launcher_works ? "launcher works" : "launcher fails");
        PageWorld world;
        PageHarness page;
        const std::filesystem::path chrome = world.install_chrome();
        world.app.chrome_found = true;
        std::vector<LaunchRequest> requests;
        world.app.services.start_as_desktop_user = [&](const std::string& program,
                                                       const std::vector<std::string>& args) -> Status {
            requests.push_back({program, args});
            if (launcher_works) return {};
            return Failure{"no desktop shell"};
        };
        page.settle(world.app);
        // Taken after settling, so a status that start-up itself shows is not blamed on the click.
        const bool status_before = world.app.status.has_value();

        page.click(world.app, "Open chrome://policy");

        ASSERT_EQ(requests.size(), 1u);
        // The launcher receives the path as UTF-8. Going through u8string makes the path decode it
        // as such, where a plain std::string would be read in the ANSI code page on Windows.
        const std::u8string program(requests[0].program.begin(), requests[0].program.end());
        EXPECT_EQ(std::filesystem::path(program), chrome);
        EXPECT_EQ(requests[0].args, std::vector<std::string>{"chrome://policy"});
        EXPECT_EQ(world.app.status.has_value(), status_before);
        EXPECT_FALSE(standin_record(chrome, 2).has_value()) << "started other than through the launcher";
    }
}

// The button follows the flag from start, but the click looks for the program again. With the file
// gone, the flag alone must not lead to a launch.
TEST(ActionBar, PolicyPageClickWithChromeRemovedSinceStartAsksNothing) {
    PageWorld world;
    PageHarness page;
    const std::filesystem::path chrome = world.install_chrome();
    world.app.chrome_found = true;
    int requests = 0;
    world.app.services.start_as_desktop_user = [&](const std::string&, const std::vector<std::string>&) -> Status {
        ++requests;
        return {};
    };
    page.settle(world.app);
    // Removed after settling, so the button is already drawn when the file disappears.
    std::filesystem::remove(chrome);
    page.click(world.app, "Open chrome://policy");
    EXPECT_TRUE(page.shows("Open chrome://policy")) << "the button stays";
    EXPECT_EQ(requests, 0);
}

// The real launcher: the found program runs with exactly the policy page as its argument, from
// a folder whose name needs quoting. On Windows the desktop shell must be what started it,
// never this process.
TEST(ActionBar, PolicyPageClickStartsTheFoundChromeOnItsPolicyPage) {
    // Must come first: on Windows the click goes through the shell, and would fail for reasons of
    // the machine if the shell were not running yet.
    ASSERT_TRUE(wait_for_desktop_shell(60)) << "the desktop shell did not come up";
    PageWorld world;
    PageHarness page;
    const std::filesystem::path chrome = world.install_chrome("Program Files");
    world.app.chrome_found = true;
    page.settle(world.app);

    page.click(world.app, "Open chrome://policy");

    const auto record = standin_record(chrome, 60);
    ASSERT_TRUE(record.has_value()) << "chrome.exe was not started";
#ifdef _WIN32
    // On Windows the record ends with the name of the parent process. Comparing the whole list
    // also fails on an extra argument or on a path split at its space.
    EXPECT_EQ(*record, (std::vector<std::string>{"chrome://policy", "parent=explorer.exe"}));
#else
    EXPECT_EQ(*record, std::vector<std::string>{"chrome://policy"});
#endif
}

}  // namespace
}  // namespace tirzel::test
