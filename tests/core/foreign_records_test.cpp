// Records that no catalogue entry names, as a user without administrator rights could plant in
// "backup.json": "Undo all" never writes them, keeps them in the file as they were and names
// them in the status line. Runs on the emulation and, in the Windows build, the real registry.
#include <gtest/gtest.h>


#include "core/app.h"
#include "core/data_files.h"
#include "core/switching.h"
#include "backend_fixture.h"
#include "engine_fixture.h"
#include "platform/utf16.h"

namespace tirzel {
namespace {

using test::EngineWorld;
using test::tweak_by_id;

// Windows starts the program named by a Debugger value under this key in place of sethc.exe, so a
// record like this, once written, would take effect on the machine.
constexpr std::string_view sethc_key =
    "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options\\sethc.exe";
// Starts with a space because it follows the closing quote of the key in the status line.
constexpr std::string_view foreign_text = " is not a Tirzel setting (the backup file was edited outside Tirzel)";

// Has the form of a backup key: registry path, "|", value name.
std::string planted_key() { return std::string(sethc_key) + "|Debugger"; }

// Any error from open_key counts as absent, not just a missing key. An opened key is closed again,
// so the check leaves no handle behind.
bool key_exists(reg::RegistryApi& api, std::string_view path) {
    reg::KeyHandle key{};
    if (api.open_key(utf8_to_utf16(path), key) != reg::error_success) return false;
    api.close_key(key);
    return true;
}

void write_data_file(const EngineWorld& world, const std::string& name, const std::string& text) {
    std::filesystem::create_directories(world.data_dir());
    test::write_text(world.data_dir() / name, text);
}

class PlantedRecord : public test::BackendTest {
protected:
    // The settings file is written in the constructor, so it is in place before the test body
    // calls start().
    PlantedRecord() : BackendTest({"metrics", "chrome_yields"}) {
        write_data_file(world, "settings.json", R"({"auto_update": false})");
    }
};

TEST_P(PlantedRecord, UndoAllPutsBackTheCatalogueRecordsOnlyAndKeepsThePlantedOne) {
    const PolicyEntry& metric = tweak_by_id("metrics").entries[0];
    const Tweak& chrome_yields = tweak_by_id("chrome_yields");
    // On a real registry the key may exist before the test, so its absence can be asserted
    // afterwards only if it was absent here.
    const bool sethc_existed = key_exists(*api, sethc_key);
    // If a Debugger value were already there, finding none after the undo could not be expected,
    // so the test stops here.
    ASSERT_EQ(registry->read_value(sethc_key, "Debugger"), RegValue{Missing{}});
    // The values are put in their switched-on state directly, and the records in the file say what
    // they were before: 7 for this one, absent for those of "chrome_yields".
    ASSERT_TRUE(registry->write_value(metric.path, metric.name, Dword{0}).ok());
    for (const PolicyEntry& entry : chrome_yields.entries)
        ASSERT_TRUE(registry->write_value(entry.path, entry.name, Dword{1}).ok());

    // Written in the program's own form, so that the planted record's text can be found again.
    const BackupMap planted{{planted_key(), Str{"C:\\Users\\Public\\evil.exe"}}};
    BackupMap on_disk = planted;
    on_disk.emplace(backup_key(metric), Dword{7});
    for (const PolicyEntry& entry : chrome_yields.entries) on_disk.emplace(backup_key(entry), Missing{});
    write_data_file(world, "backup.json", serialize_backup(on_disk));
    // Backslashes are doubled once by JSON and again by the C++ literal, so four here are one in
    // the key. The indentation is part of the text searched for.
    const std::string record_text = "    \"SOFTWARE\\\\Microsoft\\\\Windows NT\\\\CurrentVersion\\\\Image File "
                                    "Execution Options\\\\sethc.exe|Debugger\": {\n"
                                    "      \"Str\": \"C:\\\\Users\\\\Public\\\\evil.exe\"\n"
                                    "    }";
    // Makes sure the text is found before the undo; otherwise the search after it could fail
    // merely because the serializer lays records out differently.
    ASSERT_NE(test::read_text(world.backup_file()).find(record_text), std::string::npos);

    const std::unique_ptr<App> app = start();
    // Loading keeps the foreign record; it is told apart only when the records are put back.
    ASSERT_EQ(app->backup, on_disk);
    // Set as if the user had just been asked to confirm, so that the check at the end shows
    // undo_all resetting it.
    app->confirm_undo = true;
    undo_all(*app);

    EXPECT_EQ(registry->read_value(sethc_key, "Debugger"), RegValue{Missing{}});
    if (!sethc_existed) {
        EXPECT_FALSE(key_exists(*api, sethc_key)) << "not even the key was created";
    }
    EXPECT_EQ(registry->read_value(metric.path, metric.name), RegValue{Dword{7}});
    for (const PolicyEntry& entry : chrome_yields.entries)
        EXPECT_EQ(registry->read_value(entry.path, entry.name), RegValue{Missing{}}) << entry.name;
    EXPECT_FALSE(key_exists(*api, PERF_OPTIONS_KEY)) << "empty keys are still removed";

    EXPECT_EQ(app->backup, planted);
    const std::string file = test::read_text(world.backup_file());
    // The file must equal a fresh serialization of the planted record alone: the program's own
    // records are gone and nothing else has changed.
    EXPECT_EQ(file, serialize_backup(planted));
    EXPECT_NE(file.find(record_text), std::string::npos) << file;
    ASSERT_TRUE(app->status);
    // Not ok, although every value of the program's own is back: a record that stays behind counts
    // as not put back.
    EXPECT_FALSE(app->status->ok);
    EXPECT_EQ(app->status->text, "Some settings could not be put back: \"" + planted_key() + "\"" +
                                     std::string(foreign_text));
    EXPECT_FALSE(app->confirm_undo);

    // Again: still never written, still kept, still named.
    undo_all(*app);
    // The second run has only the foreign record left to work on, so nothing else can hide a write
    // of it.
    EXPECT_EQ(registry->read_value(sethc_key, "Debugger"), RegValue{Missing{}});
    EXPECT_EQ(test::read_text(world.backup_file()), serialize_backup(planted));
    EXPECT_FALSE(app->status->ok);
}

INSTANTIATE_TEST_SUITE_P(Backends, PlantedRecord, ::testing::ValuesIn(test::all_backends()),
                         [](const auto& info) { return info.param.name; });

// Switching off writes only its own entries, whatever else the file holds.
TEST(ForeignRecords, SwitchingOffLeavesThemAlone) {
    EngineWorld world;
    App app = world.app();
    const Tweak& metrics = tweak_by_id("metrics");
    // The switched-on state is set without switch_tweak, so no record is made and the map below is
    // all the program knows.
    world.set_wanted(metrics);
    app.backup = {{planted_key(), Str{"evil.exe"}}, {backup_key(metrics.entries[0]), Dword{3}}};

    ASSERT_TRUE(switch_tweak(app, test::row_of("metrics"), false));
    EXPECT_EQ(world.value_of(metrics.entries[0]), RegValue{Dword{3}});
    EXPECT_FALSE(world.memory.key_exists(sethc_key));
    EXPECT_EQ(app.backup, (BackupMap{{planted_key(), Str{"evil.exe"}}}));
    // parse_backup returns an optional, and an empty one never equals a map, so an unreadable file
    // fails here too.
    EXPECT_EQ(parse_backup(test::read_text(world.backup_file())), app.backup);
}

// Every key that is not exactly a catalogue entry's is foreign, also one that reaches the same
// value through the registry's case-blind names; the key is shown so that it cannot garble the line.
TEST(ForeignRecords, AnyOtherKeyIsNamedAndNeverWritten) {
    // A true catalogue key, from which the trailing-space case is made by adding one character.
    const std::string metric_key = backup_key(tweak_by_id("metrics").entries[0]);
    // An empty `shown` means the status line is expected to give the key unchanged.
    struct Case {
        const char* name;
        std::string key;
        std::string shown;
    };
    const Case cases[] = {
        {"other_value_of_a_catalogue_key", std::string(POLICY_KEY) + "|Other", ""},
        {"case_differs", "software\\policies\\google\\chrome|metricsreportingenabled", ""},
        {"name_case_differs", std::string(POLICY_KEY) + "|metricsReportingEnabled", ""},
        {"catalogue_key_with_a_bar_inside", std::string(POLICY_KEY) + "|Metrics|ReportingEnabled", ""},
        {"no_separator", "no separator here", ""},
        {"empty", "", ""},
        {"trailing_space", metric_key + " ", ""},
        {"controls_quotes_and_reordering", "K\n\"x\"\t\xE2\x80\xAE|\x7F\xC2\x85y\xE2\x80\x8B\xEF\xBB\xBF",
         "K\\u{a}\\\"x\\\"\\u{9}\\u{202e}|\\u{7f}\\u{85}y\\u{200b}\\u{feff}"},
        {"other_scripts_as_they_are", "Schl\xC3\xBCssel|\xD0\x9A\xD0\xBB\xD1\x8E\xD1\x87", ""},
        {"long", std::string(POLICY_KEY) + "|" + std::string(300, 'A'),
         std::string(POLICY_KEY) + "|" + std::string(160 - POLICY_KEY.size() - 1, 'A') + "..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineWorld world;
        App app = world.app();
        // Holds 0 while the foreign record says 1, so a write that got through by a case-blind
        // match would show.
        world.set_dword(POLICY_KEY, "MetricsReportingEnabled", 0);
        // The second record is the program's own. It has to leave the map while the foreign one
        // stays, which shows that undo_all went through both.
        app.backup = {{c.key, Dword{1}}, {std::string(PERF_OPTIONS_KEY) + "|CpuPriorityClass", Missing{}}};
        const BackupMap before = app.backup;

        undo_all(app);
        EXPECT_EQ(world.registry.read_value(POLICY_KEY, "MetricsReportingEnabled"), RegValue{Dword{0}});
        // Catches a write under another name in the same key, as the "|Other" case would cause.
        EXPECT_TRUE(world.registry.list_values(POLICY_KEY).size() == 1) << "nothing else written there";
        EXPECT_EQ(app.backup, (BackupMap{{c.key, Dword{1}}}));
        EXPECT_EQ(parse_backup(test::read_text(world.backup_file())), app.backup);
        ASSERT_TRUE(app.status);
        EXPECT_FALSE(app.status->ok);
        const std::string shown = c.shown.empty() ? c.key : c.shown;
        EXPECT_EQ(app.status->text,
                  "Some settings could not be put back: \"" + shown + "\"" + std::string(foreign_text));
    }
}

// Three kinds of failure meet in one line: a refused restore, foreign records and a failed save.
TEST(ForeignRecords, ManyAreCountedAfterTheFirstFiveAmongTheOtherFailures) {
    EngineWorld world;
    App app = world.app();
    const PolicyEntry& metric = tweak_by_id("metrics").entries[0];
    world.memory.fail_set_value(metric.path, metric.name, 5);
    app.backup.emplace(backup_key(metric), Dword{7});
    // Keys "X|0" to "X|7": the first five are named and the other three only counted.
    for (int i = 0; i < 8; ++i) app.backup.emplace("X|" + std::to_string(i), Missing{});
    // Makes the save fail as well, so its message has to come last in the line.
    world.block_data_folder(true);

    undo_all(app);
    ASSERT_TRUE(app.status);
    std::string expected = "Some settings could not be put back: ";
    expected += "could not write " + std::string(metric.path) + "\\" + std::string(metric.name) + " (error 5); ";
    for (int i = 0; i < 5; ++i) expected += "\"X|" + std::to_string(i) + "\"" + std::string(foreign_text) + "; ";
    expected += "3 more records are not Tirzel settings; could not save the backup: ";
    // Only the start is compared, as the text after "could not save the backup: " comes from the
    // system.
    EXPECT_TRUE(app.status->text.starts_with(expected)) << app.status->text;
    // The refused record and the eight foreign ones: nothing may be dropped, as nothing was put
    // back.
    EXPECT_EQ(app.backup.size(), 9u);
}

// Records that are all the program's own go back exactly as before: every value, no message.
TEST(ForeignRecords, CatalogueRecordsAloneUndoAsBefore) {
    EngineWorld world;
    App app = world.app();
    BackupMap records;
    // Counts entries across all tweaks, so the kind of record changes from entry to entry.
    std::uint32_t n = 0;
    for (const Tweak& tweak : catalogue()) {
        // Each value starts in its switched-on state, so the undo has something to change.
        world.set_wanted(tweak);
        for (const PolicyEntry& entry : tweak.entries) {
            // Goes round in threes: entry 0 was absent, 1 held Dword 1, 2 held "was 2", 3 was
            // absent again. An entry may thus get back another type than the one it holds now, and
            // the record alone decides.
            const RegValue value = n % 3 == 0 ? RegValue{Missing{}}
                                   : n % 3 == 1 ? RegValue{Dword{n}}
                                                : RegValue{Str{"was " + std::to_string(n)}};
            records.emplace(backup_key(entry), value);
            ++n;
        }
    }
    app.backup = records;

    undo_all(app);
    for (const auto& [key, value] : records) {
        // The first bar separates path from value name.
        const std::size_t bar = key.find('|');
        EXPECT_EQ(world.registry.read_value(key.substr(0, bar), key.substr(bar + 1)), value) << key;
    }
    EXPECT_TRUE(app.backup.empty());
    // Once everything is undone the file remains and holds an empty backup; it is not deleted.
    EXPECT_EQ(test::read_text(world.backup_file()), serialize_backup({}));
    ASSERT_TRUE(app.status);
    EXPECT_TRUE(app.status->ok);
    EXPECT_EQ(app.status->text, "Undone: Chrome is back to how it was before Tirzel.");
}

}  // namespace
}  // namespace tirzel
