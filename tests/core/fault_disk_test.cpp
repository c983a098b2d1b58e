// A full disk, a read-only "backup.json" and a refused replace, staged in the platform's file
// writes: a failed save never lets a value change unrecorded, reports the system's text, and
// loses no record from memory or from the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "core/app.h"
#include "core/data_files.h"
#include "core/switching.h"
#include "engine_fixture.h"
#include "platform/file_faults.h"
#include "platform/platform.h"

namespace tirzel {
namespace {

using platform::FileStep;
using test::EngineWorld;
using test::row_of;
using test::tweak_by_id;

// The expected status line of the "Undo all" test spells this number out as "(error 5)", so the
// two change together.
constexpr long access_denied = 5;

// One way for a save to fail: `step` picks the file operation that is refused, `code` is the
// system error it reports, and `name` marks the case in a failure's trace.
struct SaveFault {
    const char* name;
    FileStep step;
    int code;
};

// The cases cover opening, writing and the final replace. The codes come from the platform
// functions, so the tests hold no error number of one system.
std::vector<SaveFault> save_faults() {
    return {
        {"disk_full", FileStep::write, platform::disk_full_code()},
        {"read_only_file", FileStep::open_for_write, platform::access_denied_code()},
        {"replace_refused", FileStep::rename, platform::access_denied_code()},
    };
}

// This is the whole error text of a single tweak. "Undo all" appends the same text after its
// restore failures, so both kinds of test build their expectation from it.
std::string save_failure(int code) { return "could not save the backup: " + platform::os_error_text(code); }

// Names everything in the data folder, so comparing the result with "backup.json" alone also
// catches a temporary file that a failed save left behind.
std::vector<std::string> data_folder_names(const EngineWorld& world) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(world.data_dir()))
        names.push_back(entry.path().filename().string());
    // directory_iterator promises no order, so the names are sorted to make the comparison stable.
    std::sort(names.begin(), names.end());
    return names;
}

// A file that does not parse yields one record under a key that has no "|" in it. It then matches
// neither an empty backup nor a real one, and the comparison fails instead of passing by accident.
BackupMap backup_on_disk(const EngineWorld& world) {
    return parse_backup(test::read_text(world.backup_file())).value_or(BackupMap{{"unreadable", Missing{}}});
}

// Reads the values as they are now, an absent one as Missing, so it has to be called before the
// switch whose records it predicts.
BackupMap records_of(const Tweak& tweak, const EngineWorld& world) {
    BackupMap records;
    for (const PolicyEntry& entry : tweak.entries) records.emplace(backup_key(entry), world.value_of(entry));
    return records;
}

// insert skips keys that are already there, so for a key in both maps the record in `a` wins, just
// as the first recorded value has to outlive later ones.
BackupMap merged(BackupMap a, const BackupMap& b) {
    a.insert(b.begin(), b.end());
    return a;
}

TEST(FaultDisk, SwitchingOnChangesNoValueWhenTheSaveFails) {
    for (const SaveFault& fault : save_faults()) {
        SCOPED_TRACE(fault.name);
        EngineWorld world;
        App app = world.app();
        const Tweak& metrics = tweak_by_id("metrics");
        const Tweak& surveys = tweak_by_id("surveys");
        // The value 7 makes the record differ from the Dword 0 that switching "metrics" on writes,
        // so a record taken too late would show.
        world.set_dword(metrics.entries[0].path, metrics.entries[0].name, 7);
        ASSERT_TRUE(switch_tweak(app, row_of("metrics"), true));
        world.set_dword(surveys.entries[0].path, surveys.entries[0].name, 1);
        // Taken before the failing switch, as the expected records are the values found before any
        // change.
        const BackupMap surveys_records = records_of(surveys, world);
        const BackupMap saved_before = backup_on_disk(world);
        const std::string bytes_before = test::read_text(world.backup_file());
        // Read after all the setup writes, so that only the failing switch can move it.
        const std::uint64_t generation = world.memory.generation();

        {
            // The fault must end with this block, because the switch of "preload" further down
            // needs a save that works.
            platform::ScopedFileFaults faults;
            platform::inject_file_fault(fault.step, fault.code);
            EXPECT_FALSE(switch_tweak(app, row_of("surveys"), true));
        }
        EXPECT_EQ(world.memory.generation(), generation) << "a value changed without its record on disk";
        EXPECT_EQ(app.tweak_errors.at("surveys"), save_failure(fault.code));
        // Comparing bytes is stricter than comparing parsed records: a rewrite with the same
        // content in another form would fail too.
        EXPECT_EQ(test::read_text(world.backup_file()), bytes_before) << "the file must stay as it was";
        EXPECT_EQ(data_folder_names(world), std::vector<std::string>{"backup.json"}) << "no temporary left";
        EXPECT_EQ(app.backup, merged(saved_before, surveys_records)) << "new records stay in memory";

        // The next save that works takes them to the file.
        const BackupMap preload_records = records_of(tweak_by_id("preload"), world);
        ASSERT_TRUE(switch_tweak(app, row_of("preload"), true));
        // "surveys" is still off here, yet its records reach the file, since a save writes the
        // whole map in memory and not just the records of the tweak being switched.
        EXPECT_EQ(app.backup, merged(merged(saved_before, surveys_records), preload_records));
        EXPECT_EQ(backup_on_disk(world), app.backup);
    }
}

TEST(FaultDisk, SwitchingOffPutsTheValuesBackAndKeepsTheFile) {
    for (const SaveFault& fault : save_faults()) {
        SCOPED_TRACE(fault.name);
        EngineWorld world;
        App app = world.app();
        const Tweak& memory_saver = tweak_by_id("memory_saver");
        const PolicyEntry& first = memory_saver.entries[0];
        // The first entry gets a value and the second stays absent, so switching off has to do
        // both kinds of restore: write 0 back and delete.
        world.set_dword(first.path, first.name, 0);
        ASSERT_TRUE(switch_tweak(app, row_of("memory_saver"), true));
        ASSERT_TRUE(switch_tweak(app, row_of("metrics"), true));
        // Holds the records of both tweaks. "metrics" is switched on so that one record must
        // remain when those of "memory_saver" go.
        const BackupMap saved_before = backup_on_disk(world);
        const std::string bytes_before = test::read_text(world.backup_file());

        {
            platform::ScopedFileFaults faults;
            platform::inject_file_fault(fault.step, fault.code);
            EXPECT_FALSE(switch_tweak(app, row_of("memory_saver"), false));
        }
        EXPECT_EQ(app.tweak_errors.at("memory_saver"), save_failure(fault.code));
        // The switch reports failure because of the save alone; both registry values are already
        // back by then.
        EXPECT_EQ(world.value_of(first), RegValue{Dword{0}});
        EXPECT_EQ(world.value_of(memory_saver.entries[1]), RegValue{Missing{}});
        EXPECT_EQ(app.backup, (BackupMap{{backup_key(tweak_by_id("metrics").entries[0]), Missing{}}}))
            << "only the records of values put back are gone from memory";
        EXPECT_EQ(test::read_text(world.backup_file()), bytes_before) << "the file still holds them all";
        // Two records of "memory_saver" and one of "metrics": the file still lists two values that
        // no longer need restoring, which does no harm, as restoring them again gives the same
        // result.
        EXPECT_EQ(saved_before.size(), 3u);
        EXPECT_EQ(data_folder_names(world), std::vector<std::string>{"backup.json"});

        // The next save that works, by any operation, brings the file in line.
        ASSERT_TRUE(switch_tweak(app, row_of("metrics"), false));
        // Only "metrics" was switched off here, but the file ends up empty, because the records of
        // "memory_saver" had already left memory and the save replaces the file's whole content.
        EXPECT_EQ(backup_on_disk(world), BackupMap{});
        EXPECT_EQ(world.value_of(first), RegValue{Dword{0}});
    }
}

// A restore that fails and a save that fails: both texts in one status line, every record
// that was not put back kept, and the file untouched; a later "Undo all" finishes the job.
TEST(FaultDisk, UndoAllReportsTheFailedSaveAndLosesNoRecord) {
    for (const SaveFault& fault : save_faults()) {
        SCOPED_TRACE(fault.name);
        EngineWorld world;
        App app = world.app();
        const PolicyEntry& metric = tweak_by_id("metrics").entries[0];
        // With 7 recorded, undoing has to write a value, which is what the hook below refuses.
        // Were the value absent, undoing would delete it and never meet the hook.
        world.set_dword(metric.path, metric.name, 7);
        ASSERT_TRUE(switch_tweak(app, row_of("metrics"), true));
        ASSERT_TRUE(switch_tweak(app, row_of("chrome_yields"), true));
        ASSERT_TRUE(switch_tweak(app, row_of("adblock"), true));
        const std::string bytes_before = test::read_text(world.backup_file());

        // Set only after switching on, since that writes the same value and would fail as well.
        world.memory.fail_set_value(metric.path, metric.name, access_denied);
        {
            platform::ScopedFileFaults faults;
            platform::inject_file_fault(fault.step, fault.code);
            undo_all(app);
        }
        ASSERT_TRUE(app.status);
        EXPECT_FALSE(app.status->ok);
        // The order is part of the expectation: the restore failure comes first, then "; " and the
        // failed save.
        EXPECT_EQ(app.status->text, "Some settings could not be put back: could not write " +
                                        std::string(metric.path) + "\\" + std::string(metric.name) +
                                        " (error 5); " + save_failure(fault.code));
        EXPECT_EQ(app.backup, (BackupMap{{backup_key(metric), Dword{7}}}));
        EXPECT_EQ(test::read_text(world.backup_file()), bytes_before);
        EXPECT_EQ(data_folder_names(world), std::vector<std::string>{"backup.json"});
        // Still the switched-on value 0, as the write of 7 was refused; the other tweaks' values
        // are back although this one failed.
        EXPECT_EQ(world.value_of(metric), RegValue{Dword{0}});
        for (const PolicyEntry& entry : tweak_by_id("chrome_yields").entries)
            EXPECT_EQ(world.value_of(entry), RegValue{Missing{}});

        // The file fault ended with its block, so clearing the registry hook is all the second
        // "Undo all" needs to succeed.
        world.memory.clear_hooks();
        undo_all(app);
        ASSERT_TRUE(app.status);
        EXPECT_EQ(app.status->text, "Undone: Chrome is back to how it was before Tirzel.");
        EXPECT_EQ(world.value_of(metric), RegValue{Dword{7}});
        EXPECT_TRUE(app.backup.empty());
        EXPECT_EQ(backup_on_disk(world), BackupMap{});
    }
}

TEST(FaultDisk, TurnOnAllOnAFullDiskSwitchesNothing) {
    EngineWorld world;
    App app = world.app();
    ASSERT_TRUE(switch_tweak(app, row_of("metrics"), true));
    rescan(app);
    const std::string bytes_before = test::read_text(world.backup_file());
    const std::uint64_t generation = world.memory.generation();
    // "metrics" is already on, so each of the other catalogue entries is expected to be tried and
    // to fail.
    const std::size_t others = catalogue().size() - 1;

    // Unlike in the tests above, this lives to the end of the test, so the fault has to be cleared
    // by hand before the second part.
    platform::ScopedFileFaults faults;
    // Without a count the fault stays in force, so the save of every row fails and not just the
    // first one.
    platform::inject_file_fault(FileStep::write, platform::disk_full_code());
    apply_set(app, false);
    ASSERT_TRUE(app.status);
    EXPECT_EQ(app.status->text, "0 switched on, " + std::to_string(others) + " failed (see the red text below).");
    EXPECT_FALSE(app.status->ok);
    EXPECT_EQ(world.memory.generation(), generation);
    EXPECT_EQ(test::read_text(world.backup_file()), bytes_before);
    EXPECT_EQ(app.tweak_errors.size(), others);
    // Each row makes its own attempt to save and keeps its own error, all with the same text.
    for (const auto& [id, text] : app.tweak_errors) EXPECT_EQ(text, save_failure(platform::disk_full_code())) << id;
    for (const Tweak& tweak : catalogue())
        for (const PolicyEntry& entry : tweak.entries)
            EXPECT_TRUE(app.backup.contains(backup_key(entry))) << tweak.id << " lost its record";

    // The disk fills up once more, for one save only: the first row fails, the rest go through.
    platform::clear_file_faults();
    // The last argument limits the fault to one write, so the saves after it work.
    platform::inject_file_fault(FileStep::write, platform::disk_full_code(), 1);
    apply_set(app, false);
    ASSERT_TRUE(app.status);
    EXPECT_EQ(app.status->text,
              std::to_string(others - 1) + " switched on, 1 failed (see the red text below).");
    // Rows are tried in catalogue order and "metrics" is skipped as already on, so the single
    // fault hits the first row that is not "metrics".
    const std::string_view first_off = catalogue()[0].id == "metrics" ? catalogue()[1].id : catalogue()[0].id;
    // The errors of the first run are gone from the rows that now succeed; a single one is left.
    EXPECT_EQ(app.tweak_errors.size(), 1u);
    EXPECT_EQ(app.tweak_errors.at(first_off), save_failure(platform::disk_full_code()));
    // The failed row's record is on disk as well, carried there by the later rows' saves.
    EXPECT_EQ(backup_on_disk(world), app.backup);
}

// An unreadable "backup.json" is moved aside before the first save; when that is refused the
// file stays where it is, and when the disk is full after the move its bytes are still kept.
TEST(FaultDisk, UnreadableBackupSurvivesAFailedSave) {
    // `moved_aside` tells whether the unreadable file is expected under a new name once the save
    // has failed.
    struct Case {
        const char* name;
        FileStep step;
        int code;
        bool moved_aside;
    };
    const Case cases[] = {
        {"move_aside_refused", FileStep::rename, platform::access_denied_code(), false},
        {"disk_full_after_the_move", FileStep::write, platform::disk_full_code(), true},
    };
    // Well-formed JSON, but a Dword is unsigned and cannot hold -1, so the text does not parse as
    // a backup.
    const std::string unreadable = R"({"orig":{"K|a":{"Dword":-1}}})";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineWorld world;
        App app = world.app();
        // No save has run yet in this world, so the folder is created here before the file is
        // planted.
        std::filesystem::create_directories(world.data_dir());
        test::write_text(world.backup_file(), unreadable);
        const std::uint64_t generation = world.memory.generation();
        {
            platform::ScopedFileFaults faults;
            platform::inject_file_fault(c.step, c.code);
            EXPECT_FALSE(switch_tweak(app, row_of("metrics"), true));
        }
        EXPECT_EQ(app.tweak_errors.at("metrics"), save_failure(c.code));
        EXPECT_EQ(world.memory.generation(), generation);
        const std::vector<std::string> names = data_folder_names(world);
        // One file in both cases: neither a temporary nor a half-written new "backup.json" may
        // stand beside the kept one.
        ASSERT_EQ(names.size(), 1u);
        // Compares two truth values: the name has to differ from "backup.json" exactly when the
        // case expects the move.
        EXPECT_EQ(names[0] != "backup.json", c.moved_aside) << names[0];
        EXPECT_TRUE(names[0].starts_with("backup.json")) << names[0];
        EXPECT_EQ(test::read_text(world.data_dir() / names[0]), unreadable);
    }
}

}  // namespace
}  // namespace tirzel
