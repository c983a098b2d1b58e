// A "backup.json" that is there but cannot be read, as when another program holds it open
// without sharing: it is tried again briefly, and while it still cannot be read nothing is
// switched, put back or saved; once it reads, its records are used.
#include <gtest/gtest.h>

#include "core/app.h"
#include "core/data_files.h"
#include "core/switching.h"
#include "engine_fixture.h"
#include "held_file.h"

namespace tirzel {
namespace {

using test::EngineWorld;
using test::HeldFile;
using test::row_of;
using test::tweak_by_id;

const std::vector<int> one_round(BACKUP_READ_TRIES - 1, BACKUP_READ_PAUSE_MS);

std::string read_failure() { return "could not read the backup: " + HeldFile::read_failure(); }

std::vector<int> rounds(int n) {
    std::vector<int> pauses;
    for (int i = 0; i < n; ++i) pauses.insert(pauses.end(), one_round.begin(), one_round.end());
    return pauses;
}

class HeldBackup : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(world.data_dir());
        test::write_text(world.data_dir() / "settings.json", R"({"auto_update": false})");
        test::write_text(world.data_dir() / "first_scan.json", R"({"done": true, "on_before": []})");
        // metrics was switched on over a value of 7 by an earlier run.
        world.set_wanted(metrics);
        records = {{backup_key(metrics.entries[0]), Dword{7}}};
        test::write_text(world.backup_file(), serialize_backup(records));
    }

    EngineWorld world;
    const Tweak& metrics = tweak_by_id("metrics");
    BackupMap records;
};

TEST_F(HeldBackup, NothingChangesWhileHeldAndTheRecordGoesBackOnceReleased) {
    const std::string file_before = test::read_text(world.backup_file());
    HeldFile holder(world.backup_file());
    ASSERT_TRUE(holder.held());
    const std::unique_ptr<App> app = App::create(world.services());
    EXPECT_EQ(world.pauses, rounds(1)) << "tried again briefly at start";
    EXPECT_TRUE(app->backup.empty());
    const std::uint64_t generation = world.memory.generation();

    // Switching off would delete the value that the record says to put back.
    EXPECT_FALSE(switch_tweak(*app, row_of("metrics"), false));
    EXPECT_EQ(app->tweak_errors.at("metrics"), read_failure());
    EXPECT_EQ(world.value_of(metrics.entries[0]), RegValue{Dword{0}});
    EXPECT_EQ(world.pauses, rounds(2)) << "tried again at the time of the switch";

    EXPECT_FALSE(switch_tweak(*app, row_of("preload"), true));
    EXPECT_EQ(app->tweak_errors.at("preload"), read_failure());

    app->confirm_undo = true;
    undo_all(*app);
    ASSERT_TRUE(app->status);
    EXPECT_FALSE(app->status->ok);
    EXPECT_EQ(app->status->text, "Nothing was put back: " + read_failure());
    EXPECT_FALSE(app->confirm_undo);

    apply_set(*app, false);
    EXPECT_EQ(app->status->text, "Nothing was switched on: " + read_failure());
    EXPECT_FALSE(app->status->ok);
    EXPECT_EQ(world.pauses, rounds(5)) << "a set waits once, not once per row";

    EXPECT_EQ(world.memory.generation(), generation) << "the registry must stay untouched";
    holder.release();
    EXPECT_EQ(test::read_text(world.backup_file()), file_before) << "the file must stay untouched";
    for (const auto& entry : std::filesystem::directory_iterator(world.data_dir()))
        EXPECT_FALSE(entry.path().filename().string().starts_with("backup.json.")) << entry.path();

    // Released: the record is read and put back.
    ASSERT_TRUE(switch_tweak(*app, row_of("metrics"), false));
    EXPECT_EQ(world.value_of(metrics.entries[0]), RegValue{Dword{7}});
    EXPECT_TRUE(app->backup.empty());
    EXPECT_EQ(parse_backup(test::read_text(world.backup_file())), BackupMap{});
    EXPECT_FALSE(app->tweak_errors.contains("metrics"));
    EXPECT_EQ(world.pauses, rounds(5)) << "no more waiting once it has read";
}

// Once read, the file's records are the backup: a switch-on keeps them and adds its own, and
// "Undo all" puts them back.
TEST_F(HeldBackup, RecordsReadLateAreKeptByTheNextSwitchAndUndone) {
    std::unique_ptr<App> app;
    {
        HeldFile holder(world.backup_file());
        ASSERT_TRUE(holder.held());
        app = App::create(world.services());
    }
    const PolicyEntry& preload = tweak_by_id("preload").entries[0];
    world.set_dword(preload.path, preload.name, 2);
    ASSERT_TRUE(switch_tweak(*app, row_of("preload"), true));
    BackupMap expected = records;
    expected.emplace(backup_key(preload), Dword{2});
    EXPECT_EQ(app->backup, expected);
    EXPECT_EQ(parse_backup(test::read_text(world.backup_file())), expected);

    undo_all(*app);
    ASSERT_TRUE(app->status);
    EXPECT_EQ(app->status->text, "Undone: Chrome is back to how it was before Tirzel.");
    EXPECT_EQ(world.value_of(metrics.entries[0]), RegValue{Dword{7}});
    EXPECT_EQ(world.value_of(preload), RegValue{Dword{2}});
}

TEST_F(HeldBackup, ReleasedDuringTheRetriesIsReadAtOnce) {
    HeldFile holder(world.backup_file());
    ASSERT_TRUE(holder.held());
    world.on_pause = [&] {
        if (world.pauses.size() == 2) holder.release();
    };
    const std::unique_ptr<App> app = App::create(world.services());
    EXPECT_EQ(world.pauses, (std::vector<int>{BACKUP_READ_PAUSE_MS, BACKUP_READ_PAUSE_MS}));
    EXPECT_EQ(app->backup, records);
    EXPECT_FALSE(app->backup_unread);
}

TEST_F(HeldBackup, MissingFileIsAnEmptyBackupAtOnce) {
    std::filesystem::remove(world.backup_file());
    const std::unique_ptr<App> app = App::create(world.services());
    EXPECT_TRUE(world.pauses.empty());
    EXPECT_TRUE(app->backup.empty());
    ASSERT_TRUE(switch_tweak(*app, row_of("metrics"), false));
    EXPECT_EQ(world.value_of(metrics.entries[0]), RegValue{Missing{}});
}

// Without the records the first scan may count our own values as set before: it serves this
// run but is not saved.
TEST_F(HeldBackup, FirstScanIsNotSavedWithoutTheRecords) {
    std::filesystem::remove(world.data_dir() / "first_scan.json");
    HeldFile holder(world.backup_file());
    ASSERT_TRUE(holder.held());
    const std::unique_ptr<App> app = App::create(world.services());
    EXPECT_TRUE(app->first_scan.done);
    EXPECT_EQ(app->first_scan.on_before, (std::vector<std::string>{"metrics"}));
    EXPECT_FALSE(std::filesystem::exists(world.data_dir() / "first_scan.json"));
}

// A file that reads once released but does not parse is handled as one that did not parse at
// start: an empty backup, and the first save keeps the file aside.
TEST_F(HeldBackup, UnparsableOnceReleasedIsKeptAside) {
    const std::string broken = R"({"orig": {"K|a": {"Dword": -1}}})";
    test::write_text(world.backup_file(), broken);
    std::unique_ptr<App> app;
    {
        HeldFile holder(world.backup_file());
        ASSERT_TRUE(holder.held());
        app = App::create(world.services());
    }
    ASSERT_TRUE(switch_tweak(*app, row_of("metrics"), false));
    EXPECT_EQ(world.value_of(metrics.entries[0]), RegValue{Missing{}});
    std::vector<std::string> kept;
    for (const auto& entry : std::filesystem::directory_iterator(world.data_dir()))
        if (entry.path().filename().string().starts_with("backup.json.unreadable-"))
            kept.push_back(test::read_text(entry.path()));
    EXPECT_EQ(kept, std::vector<std::string>{broken});
    EXPECT_EQ(parse_backup(test::read_text(world.backup_file())), BackupMap{});
}

}  // namespace
}  // namespace tirzel
