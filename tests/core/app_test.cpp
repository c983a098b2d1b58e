// Building the application object: files, first scan, settings, update state and flags.
#include "core/app.h"

#include <gtest/gtest.h>

#include "core/data_files.h"
#include "core/switching.h"
#include "engine_fixture.h"

namespace tirzel {
namespace {

using test::EngineWorld;
using test::row_of;
using test::tweak_by_id;

// Waits for the update threads that the object started to end; true when one stored its
// result and asked for a repaint.
bool wait_until_checked(EngineWorld& world, const App& app) {
    // The join has to come before the two reads: a check still running would leave the state at
    // Checking and the repaint count at zero, and the result would depend on timing.
    world.update_threads.join_all();
    // A failed check counts as well, since any state other than Checking passes. The callers
    // therefore need no update server that answers.
    return !app.update_state->copy().is<UpdateState::Checking>() && world.repainter->repaints > 0;
}

// Called before App::create, so it makes the data folder itself. create_directories accepts a
// folder that is already there, which lets a test write several files in a row.
void write_data_file(const EngineWorld& world, const std::string& name, const std::string& text) {
    std::filesystem::create_directories(world.data_dir());
    test::write_text(world.data_dir() / name, text);
}

// Goes through the program's own parser, so an empty optional means the text on disk is not a
// valid first scan. Callers must test it before using the value.
std::optional<FirstScan> first_scan_on_disk(const EngineWorld& world) {
    return parse_first_scan(test::read_text(world.data_dir() / "first_scan.json"));
}

TEST(AppCreate, FirstStartRecordsWhatWasOnAndStartsACheck) {
    EngineWorld world;
    world.set_wanted(tweak_by_id("metrics"));
    world.set_wanted(tweak_by_id("webrtc_logs"));
    world.set_wanted(tweak_by_id("labs_icon"));
    const Tweak& surveys = tweak_by_id("surveys");  // two of three: set differently
    // Only entries 0 and 1 get a value and the third stays absent, so the row is neither fully on
    // nor untouched. It must show as SetDifferently and stay out of on_before.
    world.set_dword(surveys.entries[0].path, surveys.entries[0].name, 0);
    world.set_dword(surveys.entries[1].path, surveys.entries[1].name, 0);
    // Set before App::create reads the clock. A value other than zero shows that last_check was
    // stamped and not just left at its initial value.
    world.clock.at = std::chrono::seconds(42);

    const std::unique_ptr<App> app = App::create(world.services());
    EXPECT_TRUE(app->backup.empty());
    // Vectors compare in order, so this also fixes the sequence: catalogue order, from the first
    // row, metrics, to the last, labs_icon.
    const std::vector<std::string> on_before{"metrics", "webrtc_logs", "labs_icon"};
    EXPECT_TRUE(app->first_scan.done);
    EXPECT_EQ(app->first_scan.on_before, on_before);
    const std::optional<FirstScan> stored = first_scan_on_disk(world);
    ASSERT_TRUE(stored) << "first_scan.json written";
    EXPECT_TRUE(stored->done);
    EXPECT_EQ(stored->on_before, on_before);
    EXPECT_FALSE(std::filesystem::exists(world.data_dir() / "settings.json"))
        << "settings are not written at start";

    EXPECT_TRUE(app->auto_update);
    EXPECT_EQ(app->last_check, Instant{std::chrono::seconds(42)});
    EXPECT_TRUE(wait_until_checked(world, *app))
        << "an update thread ran and stored its result";

    // An ASSERT, because the next lines index the vector by row and would read past its end if it
    // were shorter.
    ASSERT_EQ(app->tweak_states.size(), catalogue().size());
    EXPECT_EQ(app->tweak_states[row_of("metrics")], TweakState::On);
    EXPECT_EQ(app->tweak_states[row_of("surveys")], TweakState::SetDifferently);
    EXPECT_EQ(app->catalogue.size(), catalogue().size());
    // Equal data pointers show that the app refers to the one catalogue table and holds no copy of
    // its rows.
    EXPECT_EQ(app->catalogue.data(), catalogue().data());
    EXPECT_TRUE(app->tweak_errors.empty());
    EXPECT_FALSE(app->status);
    EXPECT_FALSE(app->installed_seen);
    EXPECT_FALSE(app->confirm_undo);
    EXPECT_FALSE(app->show_policy_hint);
    EXPECT_FALSE(app->adblock_installed);
    EXPECT_FALSE(app->chrome_found);
    EXPECT_FALSE(app->show_whats_new);
    EXPECT_TRUE(app->sibling_keys.empty());
}

// The backup records just one of the two webrtc_logs entries, and that is enough to leave the
// whole tweak out, although all its values are the wanted ones. The tweak metrics has no record
// and is still listed.
TEST(AppCreate, BackupCoveringATweakKeepsItOutOfTheFirstScan) {
    EngineWorld world;
    const Tweak& webrtc_logs = tweak_by_id("webrtc_logs");
    world.set_wanted(webrtc_logs);
    world.set_wanted(tweak_by_id("metrics"));
    const BackupMap backup{{backup_key(webrtc_logs.entries[1]), Missing{}}};
    // Saved before App::create, which loads it. The comparison below also shows that a Missing
    // record survives being written and read back.
    ASSERT_TRUE(save_backup(backup).ok());
    write_data_file(world, "settings.json", R"({"auto_update": false})");

    const std::unique_ptr<App> app = App::create(world.services());
    EXPECT_EQ(app->backup, backup);
    EXPECT_EQ(app->first_scan.on_before, (std::vector<std::string>{"metrics"}));
}

// The registry has metrics on while each file that names a tweak names gemini, so on_before tells
// whether the file or a new scan was used.
TEST(AppCreate, StoredFirstScanIsUsedOnlyWhenDone) {
    struct Case {
        const char* name;
        std::string file;
        std::vector<std::string> expected;
        bool rewritten;
    };
    // The third file fails on its trailing comma, the fourth on the absent on_before. Both count
    // as no stored scan, even though they say done is true.
    const Case cases[] = {
        {"done_true_kept", R"({"done": true, "on_before": ["gemini"]})", {"gemini"}, false},
        {"done_false_replaced", R"({"done": false, "on_before": ["gemini"]})", {"metrics"}, true},
        {"unparsable_replaced", R"({"done": true, "on_before": ["gemini"],})", {"metrics"}, true},
        {"missing_member_replaced", R"({"done": true})", {"metrics"}, true},
    };
    for (const Case& c : cases) {
        EngineWorld world;
        world.set_wanted(tweak_by_id("metrics"));
        write_data_file(world, "settings.json", R"({"auto_update": false})");
        write_data_file(world, "first_scan.json", c.file);
        const std::unique_ptr<App> app = App::create(world.services());
        EXPECT_TRUE(app->first_scan.done) << c.name;
        EXPECT_EQ(app->first_scan.on_before, c.expected) << c.name;
        const std::string on_disk = test::read_text(world.data_dir() / "first_scan.json");
        if (c.rewritten) {
            EXPECT_EQ(on_disk, serialize_first_scan(app->first_scan)) << c.name;
        } else {
            // Compared with the original text and not with the serializer's output, so even
            // rewriting the same content in another layout would fail.
            EXPECT_EQ(on_disk, c.file) << c.name;
        }
    }
}

// The folder is blocked before App::create, so the scan cannot be stored. It must still be
// complete in memory, because a failed write is no reason to start without it.
TEST(AppCreate, UnwritableDataFolderStillGivesAFirstScan) {
    EngineWorld world;
    world.set_wanted(tweak_by_id("metrics"));
    world.block_data_folder(true);
    const std::unique_ptr<App> app = App::create(world.services());
    EXPECT_TRUE(app->first_scan.done);
    EXPECT_EQ(app->first_scan.on_before, (std::vector<std::string>{"metrics"}));
}

TEST(AppCreate, AutomaticUpdatesOffStartsNoCheck) {
    EngineWorld world;
    write_data_file(world, "settings.json", R"({"auto_update": false})");
    world.clock.at = std::chrono::seconds(9);
    const std::unique_ptr<App> app = App::create(world.services());
    EXPECT_FALSE(app->auto_update);
    EXPECT_TRUE(app->update_state->copy().is<UpdateState::Off>());
    // The time is stamped even though no check starts, so last_check alone does not prove that one
    // ran.
    EXPECT_EQ(app->last_check, Instant{std::chrono::seconds(9)});

    // A started check would have stored its failure and asked for a repaint by its end.
    world.update_threads.join_all();
    EXPECT_TRUE(app->update_state->copy().is<UpdateState::Off>());
    EXPECT_EQ(world.repainter->repaints, 0);
}

TEST(AppCreate, UnreadableSettingsMeanAutomaticUpdates) {
    // Only a real JSON false, given once, turns updates off. The number 0, the string "false" and
    // a repeated member all fall back to true, as do broken text and an empty object.
    const char* files[] = {"not json", "{}", R"({"auto_update": 0})", R"({"auto_update": "false"})",
                           R"({"auto_update": false, "auto_update": false})"};
    for (const char* file : files) {
        EngineWorld world;
        write_data_file(world, "settings.json", file);
        const std::unique_ptr<App> app = App::create(world.services());
        EXPECT_TRUE(app->auto_update) << file;
        EXPECT_TRUE(wait_until_checked(world, *app)) << file;
    }
}

TEST(AppCreate, UnreadableBackupGivesAnEmptyBackupAndIsLeftAlone) {
    EngineWorld world;
    write_data_file(world, "settings.json", R"({"auto_update": false})");
    // 256 does not fit in a byte, so this one element makes the whole backup unreadable although
    // the JSON itself is well formed.
    const std::string broken = R"({"orig": {"SOFTWARE\\X|Y": {"Bin": [256]}}})";
    write_data_file(world, "backup.json", broken);
    world.set_wanted(tweak_by_id("metrics"));

    const std::unique_ptr<App> app = App::create(world.services());
    EXPECT_TRUE(app->backup.empty());
    // Starting must not overwrite the unreadable file, as it may hold the only record of the
    // user's earlier values.
    EXPECT_EQ(test::read_text(world.backup_file()), broken);
    EXPECT_EQ(app->first_scan.on_before, (std::vector<std::string>{"metrics"}));
}

// A file that did not parse at start may parse by the first save (another program was still
// writing it, say); its records are not in memory, so that save must still keep it, and only
// that save.
TEST(AppCreate, BackupUnreadableAtStartIsKeptByTheFirstSaveEvenIfItReadsByThen) {
    EngineWorld world;
    write_data_file(world, "settings.json", R"({"auto_update": false})");
    // The word after the closing brace is what breaks the parse. The text written later is the
    // same record without it.
    write_data_file(world, "backup.json", R"({"orig": {"SOFTWARE\\X|Y": {"Dword": 7}}} trailing)");
    const std::unique_ptr<App> app = App::create(world.services());
    ASSERT_TRUE(app->backup.empty());

    const std::string readable_again = R"({"orig": {"SOFTWARE\\X|Y": {"Dword": 7}}})";
    write_data_file(world, "backup.json", readable_again);
    // Two switches give two saves. The first must set the file aside although it parses by now;
    // the second finds the program's own file and must not keep another copy.
    ASSERT_TRUE(switch_tweak(*app, row_of("metrics"), true));
    ASSERT_TRUE(switch_tweak(*app, row_of("url_data"), true));

    std::vector<std::string> kept;
    for (const auto& entry : std::filesystem::directory_iterator(world.data_dir())) {
        const std::string name = entry.path().filename().string();
        // Matches by prefix only, so the test does not depend on how the rest of the kept file's
        // name is formed.
        if (name.starts_with("backup.json.unreadable-")) kept.push_back(test::read_text(entry.path()));
    }
    EXPECT_EQ(kept, (std::vector<std::string>{readable_again}));
    // The record for X|Y now lives only in the kept copy. It is not merged into the new backup,
    // which equals the map in memory.
    EXPECT_EQ(load_backup(), app->backup);
}

TEST(AppCreate, AfterUpdateArgumentShowsWhatsNew) {
    EngineWorld world;
    write_data_file(world, "settings.json", R"({"auto_update": false})");
    EXPECT_TRUE(App::create(world.services({"tirzel", "--after-update"}))->show_whats_new);
    // One extra letter at the end must not count, so a prefix match would fail here.
    EXPECT_FALSE(App::create(world.services({"tirzel", "--after-updates"}))->show_whats_new);
}

TEST(HasAfterUpdateArg, MatchesOnlyTheWholeArgumentInExactCase) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool expected;
    };
    // The argument is searched for at every position, the first included, where the program path
    // normally stands. Nothing is trimmed, split at "=" or folded in case.
    const Case cases[] = {
        {"none", {}, false},
        {"program_only", {"C:\\Tirzel.exe"}, false},
        {"after_program", {"C:\\Tirzel.exe", "--after-update"}, true},
        {"among_others", {"C:\\Tirzel.exe", "-x", "--after-update", "y"}, true},
        {"program_path_position", {"--after-update"}, true},
        {"upper_case", {"C:\\Tirzel.exe", "--AFTER-UPDATE"}, false},
        {"with_value", {"C:\\Tirzel.exe", "--after-update=1"}, false},
        {"with_blank", {"C:\\Tirzel.exe", "--after-update "}, false},
        {"single_dash", {"C:\\Tirzel.exe", "-after-update"}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(has_after_update_arg(c.args), c.expected) << c.name;
}

TEST(AppCreate, ChromeFoundOnlyAtStart) {
    EngineWorld world;
    write_data_file(world, "settings.json", R"({"auto_update": false})");
    const std::filesystem::path folder = world.root().path() / "pf";
    // Points the lookup at a folder inside the test's own root, so a Chrome installed on the
    // machine does not affect the result.
    world.env().set("ProgramFiles", folder.string());
    const std::unique_ptr<App> without = App::create(world.services());
    EXPECT_FALSE(without->chrome_found);

    const std::filesystem::path exe = folder / "Google" / "Chrome" / "Application" / "chrome.exe";
    std::filesystem::create_directories(exe.parent_path());
    test::write_text(exe, "MZ");
    // The executable exists by now, yet a rescan leaves the flag alone; only a newly created App
    // picks it up.
    rescan(*without);
    EXPECT_FALSE(without->chrome_found) << "never updated after start";
    EXPECT_TRUE(App::create(world.services())->chrome_found);
}

TEST(StartUpdateCheck, StampsTheTimeAndStartsAThread) {
    EngineWorld world;
    // With automatic updates off, App::create starts no thread, so the stored result and the
    // repaint can only come from the explicit call below.
    write_data_file(world, "settings.json", R"({"auto_update": false})");
    const std::unique_ptr<App> app = App::create(world.services());
    world.clock.at = std::chrono::seconds(3000);
    start_update_check(*app);
    EXPECT_EQ(app->last_check, Instant{std::chrono::seconds(3000)});
    EXPECT_TRUE(wait_until_checked(world, *app));
    // Needed besides the wait, which rules out only Checking: the state begins as Off here and
    // must have been replaced.
    EXPECT_FALSE(app->update_state->copy().is<UpdateState::Off>());
}

}  // namespace
}  // namespace tirzel
