// A data folder that is there but cannot be used (held by another program, rights that cannot
// be put right, a file in its place) may hold the records: it is an unread backup, never an
// empty one. Nothing is switched or saved until it can be used, and then the old records count.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/app.h"
#include "core/data_files.h"
#include "core/switching.h"
#include "core/untrusted_folder.h"
#include "backend_fixture.h"
#include "engine_fixture.h"
#include "held_file.h"
#include "platform/file_faults.h"
#include "platform/platform.h"

namespace tirzel {
namespace {

namespace fs = std::filesystem;

using test::EngineWorld;
using test::row_of;
using test::tweak_by_id;

const std::string stored_first_scan = R"({"done": true, "on_before": []})";

// A data folder as an earlier run left it: metrics switched on over a value of 1.
BackupMap seed_data_folder(EngineWorld& world) {
    fs::create_directories(world.data_dir());
    test::write_text(world.data_dir() / "settings.json", R"({"auto_update": false})");
    test::write_text(world.data_dir() / "first_scan.json", stored_first_scan);
    const BackupMap records = {{backup_key(tweak_by_id("metrics").entries[0]), Dword{1}}};
    test::write_text(world.backup_file(), serialize_backup(records));
    return records;
}

std::string unusable_failure(const EngineWorld& world, const std::string& system_text) {
    return "could not read the backup: the data folder " + platform::join_path(world.root().str(), "Tirzel") +
           " cannot be used: " + system_text;
}

// One way for the folder to be there and unusable: `block` makes it so and returns what takes
// the cause away again.
struct Cause {
    const char* name;
    std::function<std::function<void()>(const fs::path& folder)> block;
    std::function<std::string()> system_text;
};

const Cause causes[] = {
    {"held_without_sharing",
     [](const fs::path& folder) -> std::function<void()> {
         auto held = std::make_shared<test::HeldFile>(folder);
         if (!held->held()) throw std::runtime_error("could not hold the folder");
         return [held] { held->release(); };
     },
     [] { return test::HeldFile::read_failure(); }},
    {"rights_cannot_be_put_right",
     [](const fs::path& folder) -> std::function<void()> {
         auto open = std::make_shared<test::OpenFolder>(folder);
         // The stranger's entry cannot be moved out of the way.
         platform::inject_file_fault(platform::FileStep::rename, platform::access_denied_code());
         return [open] { platform::clear_file_faults(); };
     },
     [] { return platform::os_error_text(platform::access_denied_code()); }},
    {"file_in_its_place",
     [](const fs::path& folder) -> std::function<void()> {
         const fs::path away = folder.parent_path() / "Tirzel.away";
         fs::rename(folder, away);
         test::write_text(folder, "a file");
         return [folder, away] {
             fs::remove(folder);
             fs::rename(away, folder);
         };
     },
     [] { return test::file_in_place_failure(); }},
};

TEST(UnusableDataFolder, NothingChangesWhileItCannotBeUsedAndTheOldRecordsCountOnceItCan) {
    const Tweak& metrics = tweak_by_id("metrics");
    const PolicyEntry& url_data = tweak_by_id("url_data").entries[0];
    for (const Cause& c : causes) {
        SCOPED_TRACE(c.name);
        const platform::ScopedFileFaults faults;
        EngineWorld world;
        const BackupMap records = seed_data_folder(world);
        world.set_wanted(metrics);
        const std::string file_before = test::read_text(world.backup_file());
        const std::function<void()> unblock = c.block(world.data_dir());

        const std::unique_ptr<App> app = App::create(world.services());
        EXPECT_TRUE(app->backup_unread);
        EXPECT_TRUE(app->backup.empty());
        const std::string failure = unusable_failure(world, c.system_text());
        const std::uint64_t generation = world.memory.generation();

        // Switching off would delete the value that the record says to put back.
        EXPECT_FALSE(switch_tweak(*app, row_of("metrics"), false));
        EXPECT_EQ(app->tweak_errors.at("metrics"), failure);
        EXPECT_FALSE(switch_tweak(*app, row_of("url_data"), true));
        EXPECT_EQ(app->tweak_errors.at("url_data"), failure);
        apply_set(*app, true);
        ASSERT_TRUE(app->status);
        EXPECT_EQ(app->status->text, "Nothing was switched on: " + failure);
        app->confirm_undo = true;
        undo_all(*app);
        EXPECT_EQ(app->status->text, "Nothing was put back: " + failure);
        EXPECT_FALSE(app->status->ok);
        EXPECT_EQ(world.memory.generation(), generation) << "the registry must stay untouched";

        unblock();
        EXPECT_EQ(test::read_text(world.backup_file()), file_before);
        EXPECT_EQ(test::read_text(world.data_dir() / "first_scan.json"), stored_first_scan)
            << "a first scan made without the records is not saved";

        // Usable again: the switch goes ahead and the old record stays beside the new one.
        ASSERT_TRUE(switch_tweak(*app, row_of("url_data"), true));
        BackupMap expected = records;
        expected.emplace(backup_key(url_data), Missing{});
        EXPECT_EQ(parse_backup(test::read_text(world.backup_file())), expected);
        EXPECT_FALSE(app->backup_unread);
        EXPECT_TRUE(app->first_scan.on_before.empty()) << "the stored first scan, not the one made blind";
        ASSERT_TRUE(switch_tweak(*app, row_of("metrics"), false));
        EXPECT_EQ(world.value_of(metrics.entries[0]), RegValue{Dword{1}});
    }
}

// Only a folder that is not there, or a stranger's that was set aside, holds no records.
TEST(UnusableDataFolder, OnlyAFolderThatIsNotThereStartsEmpty) {
    struct Case {
        const char* name;
        std::function<std::shared_ptr<void>(EngineWorld&)> arrange;  // returns what must live on
    };
    const Case cases[] = {
        {"no_folder_yet", [](EngineWorld&) { return nullptr; }},
        {"none_can_be_made",
         [](EngineWorld& world) {
             world.block_data_folder(true);
             return nullptr;
         }},
        {"strangers_set_aside",
         [](EngineWorld& world) -> std::shared_ptr<void> {
             auto untrusted = std::make_shared<test::UntrustedFolder>(world.data_dir());
             test::write_text(untrusted->planted() / "backup.json",
                              serialize_backup({{backup_key(tweak_by_id("metrics").entries[0]), Dword{1}}}));
             return untrusted;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineWorld world;
        const std::shared_ptr<void> arranged = c.arrange(world);
        const std::unique_ptr<App> app = App::create(world.services());
        EXPECT_FALSE(app->backup_unread);
        EXPECT_TRUE(app->backup.empty());
        EXPECT_TRUE(world.pauses.empty()) << "nothing to wait for";
    }
}

// The folder held open without sharing from before the start, against the real registry where
// there is one, released before a click.
class HeldFolderAtStart : public test::BackendTest {
protected:
    HeldFolderAtStart() : BackendTest({"metrics", "url_data"}), records(seed_data_folder(world)) {}

    const BackupMap records;
};

TEST_P(HeldFolderAtStart, TheRecordGoesBackOnceReleased) {
    const PolicyEntry& metric = tweak_by_id("metrics").entries[0];
    const PolicyEntry& url_data = tweak_by_id("url_data").entries[0];
    ASSERT_TRUE(registry->write_value(metric.path, metric.name, Dword{0}).ok());  // Tirzel's value
    ASSERT_TRUE(registry->write_value(url_data.path, url_data.name, Missing{}).ok());
    test::HeldFile held(world.data_dir());
    ASSERT_TRUE(held.held());

    const std::unique_ptr<App> app = start();
    EXPECT_FALSE(switch_tweak(*app, row_of("metrics"), false));
    EXPECT_EQ(registry->read_value(metric.path, metric.name), RegValue{Dword{0}}) << "not deleted";

    held.release();
    ASSERT_TRUE(switch_tweak(*app, row_of("url_data"), true));
    BackupMap expected = records;
    expected.emplace(backup_key(url_data), Missing{});
    EXPECT_EQ(parse_backup(test::read_text(world.backup_file())), expected) << "the recorded 1 is kept";
    EXPECT_EQ(registry->read_value(url_data.path, url_data.name), RegValue{Dword{0}});

    ASSERT_TRUE(switch_tweak(*app, row_of("metrics"), false));
    EXPECT_EQ(registry->read_value(metric.path, metric.name), RegValue{Dword{1}});
}

INSTANTIATE_TEST_SUITE_P(Backends, HeldFolderAtStart, ::testing::ValuesIn(test::all_backends()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tirzel
