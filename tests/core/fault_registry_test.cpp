// Registry failures part-way through a switch-off and through "Undo all", on the emulated
// registry: a record that was not put back stays, in memory and on disk, and a later attempt,
// also after a restart, puts it back.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "core/app.h"
#include "core/data_files.h"
#include "core/switching.h"
#include "engine_fixture.h"

namespace tirzel {
namespace {

using test::EngineWorld;
using test::row_of;
using test::tweak_by_id;

constexpr long access_denied = 5;
constexpr long io_failed = 1016;

std::string value_error(std::string_view verb, const PolicyEntry& entry, long status) {
    return std::string(verb) + std::string(entry.path) + "\\" + std::string(entry.name) + " (error " +
           std::to_string(status) + ")";
}

BackupMap backup_on_disk(const EngineWorld& world) {
    return parse_backup(test::read_text(world.backup_file())).value_or(BackupMap{{"unreadable", Missing{}}});
}

// The program started again over the same registry and data folder.
App restarted(EngineWorld& world) {
    App app = world.app();
    app.backup = load_backup();
    return app;
}

// Every kind of failed restore a switch-off can meet: a value that cannot be written, one that
// cannot be deleted, a key that cannot be opened for writing.
TEST(FaultRegistry, SwitchOffStoppedPartWayKeepsEveryRecordForALaterAttempt) {
    const Tweak& yields = tweak_by_id("chrome_yields");
    const PolicyEntry& cpu = yields.entries[0];
    const PolicyEntry& io = yields.entries[1];
    const PolicyEntry& audio = yields.entries[2];
    struct Case {
        const char* name;
        std::function<void(reg::MemoryRegistry&)> fail;
        std::string expected;
        RegValue cpu_after;  // the first entry: put back only when the failure is at the second
    };
    const Case cases[] = {
        {"write_refused", [&](reg::MemoryRegistry& m) { m.fail_set_value(cpu.path, cpu.name, access_denied); },
         value_error("could not write ", cpu, access_denied), Dword{5}},
        {"delete_refused", [&](reg::MemoryRegistry& m) { m.fail_delete_value(io.path, io.name, io_failed); },
         value_error("could not delete ", io, io_failed), Dword{3}},
        {"key_not_writable", [&](reg::MemoryRegistry& m) { m.deny_access(PERF_OPTIONS_KEY, reg::Deny::write); },
         "could not open " + std::string(PERF_OPTIONS_KEY) + " (run as administrator?)", Dword{5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineWorld world;
        App app = world.app();
        world.set_dword(cpu.path, cpu.name, 3);  // recorded as 3; the second value is absent
        ASSERT_TRUE(switch_tweak(app, row_of("chrome_yields"), true));
        const BackupMap records{
            {backup_key(cpu), Dword{3}}, {backup_key(io), Missing{}}, {backup_key(audio), Missing{}}};
        ASSERT_EQ(backup_on_disk(world), records);

        c.fail(world.memory);
        EXPECT_FALSE(switch_tweak(app, row_of("chrome_yields"), false));
        EXPECT_EQ(app.tweak_errors.at("chrome_yields"), c.expected);
        EXPECT_EQ(world.value_of(cpu), c.cpu_after);
        EXPECT_EQ(world.value_of(io), RegValue{Dword{1}}) << "still as switched on";
        EXPECT_EQ(world.value_of(audio), RegValue{Dword{1}}) << "not reached";
        EXPECT_EQ(app.backup, records);
        EXPECT_EQ(backup_on_disk(world), records);

        // Retried after a restart: everything is put back as first recorded.
        world.memory.clear_hooks();
        App again = restarted(world);
        ASSERT_TRUE(switch_tweak(again, row_of("chrome_yields"), false));
        EXPECT_EQ(world.value_of(cpu), RegValue{Dword{3}});
        EXPECT_EQ(world.value_of(io), RegValue{Missing{}});
        EXPECT_EQ(world.value_of(audio), RegValue{Missing{}});
        EXPECT_TRUE(again.backup.empty());
        EXPECT_EQ(backup_on_disk(world), BackupMap{});
    }
}

// "Undo all" goes on past each failure; what it could not put back is saved for later, and
// only that. The messages follow the records' key order.
TEST(FaultRegistry, UndoAllPartWaySavesWhatIsLeftAndALaterUndoFinishes) {
    EngineWorld world;
    App app = world.app();
    const PolicyEntry& metric = tweak_by_id("metrics").entries[0];
    const Tweak& surveys = tweak_by_id("surveys");
    const Tweak& yields = tweak_by_id("chrome_yields");
    world.set_dword(metric.path, metric.name, 7);
    world.set_dword(surveys.entries[2].path, surveys.entries[2].name, 9);
    for (std::string_view id : {"metrics", "surveys", "chrome_yields", "adblock", "preload"})
        ASSERT_TRUE(switch_tweak(app, row_of(id), true)) << id;
    const BackupMap all_records = app.backup;
    ASSERT_EQ(all_records.size(), 9u);

    // Failures on a write, on two deletes in two keys; everything else must come back.
    std::map<std::string, std::string> failures;  // backup key -> message, in key order
    world.memory.fail_set_value(metric.path, metric.name, access_denied);
    failures[backup_key(metric)] = value_error("could not write ", metric, access_denied);
    world.memory.fail_delete_value(surveys.entries[1].path, surveys.entries[1].name, io_failed);
    failures[backup_key(surveys.entries[1])] = value_error("could not delete ", surveys.entries[1], io_failed);
    world.memory.fail_delete_value(yields.entries[0].path, yields.entries[0].name, access_denied);
    failures[backup_key(yields.entries[0])] = value_error("could not delete ", yields.entries[0], access_denied);
    undo_all(app);

    std::string expected = "Some settings could not be put back: ";
    BackupMap left;
    for (const auto& [key, message] : failures) {
        expected += (left.empty() ? "" : "; ") + message;
        left.emplace(key, all_records.at(key));
    }
    ASSERT_TRUE(app.status);
    EXPECT_EQ(app.status->text, expected);
    EXPECT_FALSE(app.status->ok);
    EXPECT_EQ(app.backup, left);
    EXPECT_EQ(backup_on_disk(world), left) << "the save after the loop keeps exactly what is left";
    for (const auto& [key, value] : all_records) {
        const std::size_t bar = key.find('|');
        const RegValue now = world.registry.read_value(key.substr(0, bar), key.substr(bar + 1));
        if (left.contains(key))
            EXPECT_NE(now, value) << key << " was not put back, so it still holds the wanted value";
        else
            EXPECT_EQ(now, value) << key;
    }
    EXPECT_TRUE(world.memory.key_exists(POLICY_KEY));
    EXPECT_FALSE(world.memory.key_exists(EXTENSION_KEY)) << "emptied keys still go";

    // After a restart with the registry working again, the next "Undo all" finishes.
    world.memory.clear_hooks();
    App again = restarted(world);
    EXPECT_EQ(again.backup, left);
    undo_all(again);
    ASSERT_TRUE(again.status);
    EXPECT_EQ(again.status->text, "Undone: Chrome is back to how it was before Tirzel.");
    for (const auto& [key, value] : left) {
        const std::size_t bar = key.find('|');
        EXPECT_EQ(world.registry.read_value(key.substr(0, bar), key.substr(bar + 1)), value) << key;
    }
    EXPECT_TRUE(again.backup.empty());
    EXPECT_EQ(backup_on_disk(world), BackupMap{});
    EXPECT_FALSE(world.memory.key_exists(PERF_OPTIONS_KEY));
}

}  // namespace
}  // namespace tirzel
