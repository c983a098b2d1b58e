// Switching with backup and restore: records, saves, write failures part-way, sets and undo.
#include "core/switching.h"

#include <gtest/gtest.h>

#include "core/app.h"
#include "core/data_files.h"
#include "engine_fixture.h"

namespace tirzel {
namespace {

using test::EngineWorld;
using test::row_of;
using test::tweak_by_id;

// The Windows code ERROR_ACCESS_DENIED. It is handed to fail_set_value and must come back as the
// number in the failure text.
constexpr long access_denied = 5;

// Reads the file afresh, so a test sees what was really saved and not what the App holds in
// memory. Nullopt means there is no file, which keeps "never saved" apart from "saved with no
// records", where the result equals BackupMap{}.
std::optional<BackupMap> backup_on_disk(const EngineWorld& world) {
    if (!std::filesystem::exists(world.backup_file())) return std::nullopt;
    return parse_backup(test::read_text(world.backup_file()));
}

// Builds the exact text expected for a failed registry write: path P, name N and status 5 give
// "could not write P\N (error 5)".
std::string write_error(std::string_view path, std::string_view name, long status) {
    return "could not write " + std::string(path) + "\\" + std::string(name) + " (error " +
           std::to_string(status) + ")";
}

// GoogleTest builds a new fixture for each test, so registry, data folder and App start afresh and
// no records carry over from one test to the next.
class Switching : public ::testing::Test {
protected:
    // Must stay declared before app: members are initialized in declaration order, and app's
    // initializer calls world.app().
    EngineWorld world;
    App app = world.app();
};

// Takes each catalogue row on and off again before the next one, starting with none of the values
// set. Whatever a tweak leaves behind is therefore caught at its own row and reported with its id.
TEST_F(Switching, EveryTweakSwitchesOnAndBackOffWithoutTrace) {
    for (std::size_t row = 0; row < catalogue().size(); ++row) {
        const Tweak& tweak = catalogue()[row];
        ASSERT_TRUE(switch_tweak(app, row, true)) << tweak.id;
        EXPECT_EQ(tweak_state(world.registry, tweak.entries), TweakState::On) << tweak.id;
        // Missing is a real record: it says that the value did not exist, so switching off has to
        // delete it and not write something back.
        for (const PolicyEntry& entry : tweak.entries)
            EXPECT_EQ(app.backup.at(backup_key(entry)), RegValue{Missing{}}) << tweak.id;
        EXPECT_EQ(backup_on_disk(world), app.backup) << tweak.id;

        ASSERT_TRUE(switch_tweak(app, row, false)) << tweak.id;
        EXPECT_EQ(tweak_state(world.registry, tweak.entries), TweakState::Off) << tweak.id;
        EXPECT_TRUE(app.backup.empty()) << tweak.id;
        // The last record going away does not remove the file: it is saved with no records, so
        // this is an empty map and not nullopt.
        EXPECT_EQ(backup_on_disk(world), BackupMap{}) << tweak.id;
        for (std::string_view key : {POLICY_KEY, EXTENSION_KEY, PERF_OPTIONS_KEY})
            EXPECT_FALSE(world.memory.key_exists(key)) << tweak.id << ": " << key;
    }
    EXPECT_TRUE(app.tweak_errors.empty());
    EXPECT_TRUE(app.show_policy_hint);
    EXPECT_FALSE(app.status) << "switch_tweak leaves the status line to its caller";
}

// The value goes 7, 0 (on), 9 (changed from outside), 0 (on again), 7 (off). If the second
// switch-on recorded the 9, the value from before the first one would be lost.
TEST_F(Switching, SwitchingOnTwiceKeepsTheFirstRecord) {
    const Tweak& metrics = tweak_by_id("metrics");
    const PolicyEntry& entry = metrics.entries[0];
    world.set_dword(entry.path, entry.name, 7);
    ASSERT_TRUE(switch_tweak(app, row_of("metrics"), true));
    EXPECT_EQ(world.value_of(entry), RegValue{Dword{0}});

    world.set_dword(entry.path, entry.name, 9);  // another program changes it meanwhile
    // With the file gone, the comparison with the disk below can pass only if the second switch
    // writes the backup again.
    std::filesystem::remove(world.backup_file());
    ASSERT_TRUE(switch_tweak(app, row_of("metrics"), true));
    EXPECT_EQ(world.value_of(entry), RegValue{Dword{0}}) << "written again";
    const BackupMap expected{{backup_key(entry), Dword{7}}};
    EXPECT_EQ(app.backup, expected);
    EXPECT_EQ(backup_on_disk(world), expected) << "saved even though nothing was added";

    ASSERT_TRUE(switch_tweak(app, row_of("metrics"), false));
    EXPECT_EQ(world.value_of(entry), RegValue{Dword{7}});
}

// Here first is already 0 and second is absent. Recording the 0 matters although switching on does
// not change it: without a record, switching off would delete the value and not leave it at 0.
TEST_F(Switching, ValueAlreadyAsWantedIsRecordedAndRestored) {
    const Tweak& webrtc_logs = tweak_by_id("webrtc_logs");
    const PolicyEntry& first = webrtc_logs.entries[0];
    const PolicyEntry& second = webrtc_logs.entries[1];
    world.set_dword(first.path, first.name, 0);

    ASSERT_TRUE(switch_tweak(app, row_of("webrtc_logs"), true));
    EXPECT_EQ(app.backup,
              (BackupMap{{backup_key(first), Dword{0}}, {backup_key(second), Missing{}}}));

    ASSERT_TRUE(switch_tweak(app, row_of("webrtc_logs"), false));
    EXPECT_EQ(world.value_of(first), RegValue{Dword{0}}) << "the value set before stays set";
    EXPECT_EQ(world.value_of(second), RegValue{Missing{}});
    EXPECT_TRUE(app.backup.empty());
    EXPECT_TRUE(world.memory.key_exists(POLICY_KEY)) << "not empty, so kept";
}

// set_wanted puts the values in the registry without switch_tweak, so there are no records.
// Switching off then falls back to deleting the tweak's values, still saves the backup, and
// removes the keys this has emptied.
TEST_F(Switching, OffWithoutRecordsDeletesSavesAndRemovesEmptyKeys) {
    const Tweak& chrome_yields = tweak_by_id("chrome_yields");
    world.set_wanted(chrome_yields);
    ASSERT_TRUE(switch_tweak(app, row_of("chrome_yields"), false));
    for (const PolicyEntry& entry : chrome_yields.entries)
        EXPECT_EQ(world.value_of(entry), RegValue{Missing{}});
    EXPECT_EQ(backup_on_disk(world), BackupMap{});
    EXPECT_FALSE(world.memory.key_exists(PERF_OPTIONS_KEY));
    EXPECT_FALSE(world.memory.key_exists(POLICY_KEY));
    EXPECT_TRUE(app.show_policy_hint);
}

// Switching on records the old values, saves them, and only then writes to the registry. A failed
// save has to end it there, since a write without a saved record could lose the old value for
// good.
TEST_F(Switching, UnwritableBackupStopsSwitchingOnBeforeAnyWrite) {
    world.block_data_folder(true);
    const std::uint64_t before = world.memory.generation();
    // An older text is planted to show that a new failure replaces it. If the new text were merely
    // emplaced, the old one would stay and the check of its start would fail.
    app.tweak_errors.emplace(tweak_by_id("metrics").id, "older failure");

    EXPECT_FALSE(switch_tweak(app, row_of("metrics"), true));
    EXPECT_EQ(world.memory.generation(), before) << "the registry must stay untouched";
    EXPECT_FALSE(world.memory.key_exists(POLICY_KEY));
    const std::string& error = app.tweak_errors.at("metrics");
    // Only the start is compared, because the rest comes from the system and can differ by
    // platform. The size check shows that some reason does follow.
    EXPECT_TRUE(error.starts_with("could not save the backup: ")) << error;
    EXPECT_GT(error.size(), std::string("could not save the backup: ").size());
    EXPECT_TRUE(app.backup.contains(backup_key(tweak_by_id("metrics").entries[0])))
        << "the record stays in memory";
    EXPECT_FALSE(app.show_policy_hint);

    // The record reaches the file with the next save that works.
    world.block_data_folder(false);
    // A save writes the whole map and not just the records of the tweak being switched. The two
    // records are the one for preload and the one for metrics left in memory by the failed switch.
    ASSERT_TRUE(switch_tweak(app, row_of("preload"), true));
    EXPECT_EQ(backup_on_disk(world), app.backup);
    EXPECT_EQ(app.backup.size(), 2u);
    EXPECT_EQ(app.tweak_errors.count("metrics"), 1u)
        << "only a success of that tweak clears its text";
}

// Switching off works in the other order: the values go back first and the backup is saved
// afterwards. A failed save therefore returns false with the registry already restored and the
// records in memory already dropped.
TEST_F(Switching, UnwritableBackupFailsSwitchingOffAfterTheRestore) {
    const Tweak& memory_saver = tweak_by_id("memory_saver");
    // Only the first value exists beforehand, so the restore has to do both things: write 0 back
    // to entries[0] and delete entries[1].
    world.set_dword(memory_saver.entries[0].path, memory_saver.entries[0].name, 0);
    ASSERT_TRUE(switch_tweak(app, row_of("memory_saver"), true));

    world.block_data_folder(true);
    EXPECT_FALSE(switch_tweak(app, row_of("memory_saver"), false));
    EXPECT_EQ(world.value_of(memory_saver.entries[0]), RegValue{Dword{0}});
    EXPECT_EQ(world.value_of(memory_saver.entries[1]), RegValue{Missing{}});
    EXPECT_TRUE(app.tweak_errors.at("memory_saver").starts_with("could not save the backup: "));
    EXPECT_TRUE(app.backup.empty()) << "every value was put back";

    // No empty-key removal after a failed save: an empty key elsewhere survives.
    world.memory.create_path(
        u"SOFTWARE\\WOW6432Node\\Google\\Chrome\\Extensions\\ddkjiahejlhfcafbddmgiahcphecmpfh");
    // Once the save works, the call goes on to the removal of empty keys and succeeds, which also
    // clears the failure text.
    world.block_data_folder(false);
    ASSERT_TRUE(switch_tweak(app, row_of("memory_saver"), false));
    EXPECT_FALSE(world.memory.key_exists(EXTENSION_KEY)) << "removed once a save works";
    EXPECT_FALSE(app.tweak_errors.contains("memory_saver"));
}

// The same rule when there was nothing to restore: metrics was never switched on here. The empty
// key planted first is the probe, and finding it afterwards shows that the clean-up was not
// reached.
TEST_F(Switching, NoEmptyKeyRemovalWhenTheSaveFails) {
    world.memory.create_path(
        u"SOFTWARE\\WOW6432Node\\Google\\Chrome\\Extensions\\ddkjiahejlhfcafbddmgiahcphecmpfh");
    world.block_data_folder(true);
    EXPECT_FALSE(switch_tweak(app, row_of("metrics"), false));
    EXPECT_TRUE(world.memory.key_exists(EXTENSION_KEY));
}

// Follows three values through a failure and a retry in each direction. They start as 1, absent,
// 3. The failed switch-on leaves 0, absent, 3, and its retry switches the tweak on. The failed
// switch-off leaves 1, absent, 0, and its retry ends at 1, absent, 3 again.
TEST_F(Switching, FailingWritePartWayOnAndOffThenRetried) {
    const Tweak& surveys = tweak_by_id("surveys");
    const std::size_t row = row_of("surveys");
    const PolicyEntry& e0 = surveys.entries[0];
    const PolicyEntry& e1 = surveys.entries[1];
    const PolicyEntry& e2 = surveys.entries[2];
    // The starting values 1 and 3 differ from each other and from the 0 that switching on writes,
    // so each partly done state below can be told apart.
    world.set_dword(e0.path, e0.name, 1);
    world.set_dword(e2.path, e2.name, 3);
    // The state before the first switch. It is compared again after each failure and after the
    // retried switch-on; a 0 turning up in it would mean that our own value had been recorded as
    // the old one.
    const BackupMap records{
        {backup_key(e0), Dword{1}}, {backup_key(e1), Missing{}}, {backup_key(e2), Dword{3}}};

    // On: the second write fails; the first stays written, the third is not reached.
    world.memory.fail_set_value(e1.path, e1.name, access_denied);
    EXPECT_FALSE(switch_tweak(app, row, true));
    EXPECT_EQ(app.tweak_errors.at("surveys"), write_error(e1.path, e1.name, access_denied));
    EXPECT_EQ(world.value_of(e0), RegValue{Dword{0}});
    EXPECT_EQ(world.value_of(e1), RegValue{Missing{}});
    EXPECT_EQ(world.value_of(e2), RegValue{Dword{3}});
    EXPECT_EQ(backup_on_disk(world), records) << "records are saved before the first write";
    // One value is as wanted and two are not, so a half-applied tweak counts neither as on nor as
    // off.
    EXPECT_EQ(tweak_state(world.registry, surveys.entries), TweakState::SetDifferently);

    world.memory.clear_hooks();
    // The retry finds e0 already at 0 from the first attempt. Its record must stay 1, or a later
    // switch-off would put back our own 0.
    ASSERT_TRUE(switch_tweak(app, row, true));
    EXPECT_EQ(tweak_state(world.registry, surveys.entries), TweakState::On);
    EXPECT_EQ(app.backup, records) << "first records kept";
    EXPECT_FALSE(app.tweak_errors.contains("surveys"));

    // Off: the third restore fails; the first two are back, nothing is saved.
    world.memory.fail_set_value(e2.path, e2.name, access_denied);
    EXPECT_FALSE(switch_tweak(app, row, false));
    EXPECT_EQ(app.tweak_errors.at("surveys"), write_error(e2.path, e2.name, access_denied));
    EXPECT_EQ(world.value_of(e0), RegValue{Dword{1}});
    EXPECT_EQ(world.value_of(e1), RegValue{Missing{}});
    EXPECT_EQ(world.value_of(e2), RegValue{Dword{0}});
    EXPECT_EQ(backup_on_disk(world), records) << "not saved after a failed restore";
    EXPECT_EQ(app.backup, records) << "records stay until the whole tweak is back";
    EXPECT_TRUE(world.memory.key_exists(POLICY_KEY));

    // A later attempt restores the rest and keeps the value that was put back.
    world.memory.clear_hooks();
    // All three records are still held, so this pass writes 1 to e0 again and then gets through to
    // e2. Had the record of e0 been dropped after the first attempt, e0 would now be deleted as a
    // value without a record.
    ASSERT_TRUE(switch_tweak(app, row, false));
    EXPECT_EQ(world.value_of(e0), RegValue{Dword{1}});
    EXPECT_EQ(world.value_of(e1), RegValue{Missing{}});
    EXPECT_EQ(world.value_of(e2), RegValue{Dword{3}});
    EXPECT_TRUE(app.backup.empty());
    EXPECT_EQ(backup_on_disk(world), BackupMap{});
}

// A failed switch-off keeps the records of the whole tweak, even for values already back. undo_all
// can therefore finish from the half-restored state, where e0 is 1 and e2 has not yet returned to
// 3.
TEST_F(Switching, UndoAllAfterAFailedSwitchOffRestoresTheRest) {
    const Tweak& surveys = tweak_by_id("surveys");
    const PolicyEntry& e0 = surveys.entries[0];
    const PolicyEntry& e2 = surveys.entries[2];
    world.set_dword(e0.path, e0.name, 1);
    world.set_dword(e2.path, e2.name, 3);
    ASSERT_TRUE(switch_tweak(app, row_of("surveys"), true));
    world.memory.fail_set_value(e2.path, e2.name, access_denied);
    ASSERT_FALSE(switch_tweak(app, row_of("surveys"), false));

    world.memory.clear_hooks();
    undo_all(app);
    EXPECT_EQ(world.value_of(e0), RegValue{Dword{1}});
    EXPECT_EQ(world.value_of(e2), RegValue{Dword{3}});
    EXPECT_TRUE(app.backup.empty());
    ASSERT_TRUE(app.status);
    EXPECT_TRUE(app.status->ok);
    EXPECT_EQ(app.tweak_errors.at("surveys"), write_error(e2.path, e2.name, access_denied))
        << "undo_all leaves failure texts alone";
}

TEST_F(Switching, UndoAllPutsEveryRecordBackAndSaysSo) {
    const Tweak& metrics = tweak_by_id("metrics");
    const Tweak& webrtc_logs = tweak_by_id("webrtc_logs");
    world.set_dword(metrics.entries[0].path, metrics.entries[0].name, 0);
    world.set_wanted(webrtc_logs);
    // The records are set by hand to cover three kinds of restore in one run: deleting a value
    // that exists, writing a number, and writing a text.
    app.backup = {
        {backup_key(metrics.entries[0]), Missing{}},
        {backup_key(webrtc_logs.entries[0]), Dword{5}},
        {backup_key(webrtc_logs.entries[1]), Str{"text"}},
    };
    // Set beforehand so that the check below shows undo_all clearing it.
    app.confirm_undo = true;
    // The test clock stands at a chosen time, so the stamp on the status line can be compared
    // exactly.
    world.clock.at = std::chrono::seconds(77);

    undo_all(app);
    EXPECT_EQ(world.value_of(metrics.entries[0]), RegValue{Missing{}});
    EXPECT_EQ(world.value_of(webrtc_logs.entries[0]), RegValue{Dword{5}});
    EXPECT_EQ(world.value_of(webrtc_logs.entries[1]), RegValue{Str{"text"}});
    EXPECT_TRUE(app.backup.empty());
    EXPECT_EQ(backup_on_disk(world), BackupMap{});
    ASSERT_TRUE(app.status);
    EXPECT_EQ(app.status->text, "Undone: Chrome is back to how it was before Tirzel.");
    EXPECT_TRUE(app.status->ok);
    EXPECT_EQ(app.status->set_at, Instant{std::chrono::seconds(77)});
    EXPECT_FALSE(app.confirm_undo);
    EXPECT_TRUE(app.show_policy_hint);
    EXPECT_EQ(app.tweak_states.size(), catalogue().size()) << "rescanned";
}

// Unlike switch_tweak, undo_all does not stop at the first failure: b lies between two failing
// values and is still put back. Only the record of b is dropped, so those of a and c remain for
// another try.
TEST_F(Switching, UndoAllGoesOnAndJoinsEveryFailure) {
    // The three surveys values, in key order.
    const std::span<const PolicyEntry> entries = tweak_by_id("surveys").entries;
    const PolicyEntry& a = entries[0];
    const PolicyEntry& b = entries[1];
    const PolicyEntry& c = entries[2];
    // The expected text names a before c, which relies on the records being handled in key order.
    // These checks end the test early if the catalogue no longer fits that.
    ASSERT_LT(backup_key(a), backup_key(b));
    ASSERT_LT(backup_key(b), backup_key(c));
    app.backup = {
        {backup_key(a), Dword{1}},
        {backup_key(b), Dword{2}},
        {backup_key(c), Dword{3}},
    };
    world.memory.fail_set_value(a.path, a.name, access_denied);
    // A status different from the one for a shows that each failure is reported with its own
    // number.
    world.memory.fail_set_value(c.path, c.name, 1016);
    world.memory.create_path(
        u"SOFTWARE\\WOW6432Node\\Google\\Chrome\\Extensions\\ddkjiahejlhfcafbddmgiahcphecmpfh");
    // Adds a third failure, that of the save, which has to come last in the joined text.
    world.block_data_folder(true);

    undo_all(app);
    EXPECT_EQ(world.value_of(b), RegValue{Dword{2}});
    EXPECT_EQ(app.backup, (BackupMap{{backup_key(a), Dword{1}}, {backup_key(c), Dword{3}}}));
    ASSERT_TRUE(app.status);
    EXPECT_FALSE(app.status->ok);
    // One lead-in, then the failures joined by "; ". It ends after the colon because the reason
    // that follows is the system's own text.
    const std::string expected_start =
        "Some settings could not be put back: " + write_error(a.path, a.name, access_denied) + "; " +
        write_error(c.path, c.name, 1016) + "; could not save the backup: ";
    EXPECT_TRUE(app.status->text.starts_with(expected_start)) << app.status->text;
    EXPECT_GT(app.status->text.size(), expected_start.size());
    // This differs from switch_tweak, which leaves empty keys alone when the save has failed.
    EXPECT_FALSE(world.memory.key_exists(EXTENSION_KEY))
        << "empty keys are removed whatever failed";
    EXPECT_FALSE(app.confirm_undo);
    EXPECT_TRUE(app.show_policy_hint);
}

TEST_F(Switching, ApplyRecommendedWhenAllAreOnSwitchesNothing) {
    for (const Tweak& tweak : catalogue())
        if (tweak.recommended) world.set_wanted(tweak);
    // apply_set goes by the states stored in the App, not by a fresh look at the registry. Without
    // this rescan it would not know that the values written above are in place.
    rescan(app);
    const std::uint64_t before = world.memory.generation();
    world.clock.at = std::chrono::seconds(5);

    // True limits the set to the recommended rows; false takes the whole catalogue.
    apply_set(app, true);
    EXPECT_EQ(world.memory.generation(), before) << "nothing written";
    EXPECT_FALSE(std::filesystem::exists(world.backup_file())) << "nothing saved";
    EXPECT_TRUE(app.backup.empty());
    ASSERT_TRUE(app.status);
    EXPECT_EQ(app.status->text, "Everything in this set is already on.");
    EXPECT_TRUE(app.status->ok);
    EXPECT_EQ(app.status->set_at, Instant{std::chrono::seconds(5)});
}

// The rescan stores metrics as on, and the value is then changed without another rescan. apply_set
// trusts the stored state and skips the row, then refreshes the states at its end, which is when
// metrics shows up as set differently.
TEST_F(Switching, ApplyRecommendedSwitchesOnlyRecommendedRowsThatAreNotOn) {
    world.set_wanted(tweak_by_id("metrics"));
    rescan(app);
    world.set_dword(POLICY_KEY, "MetricsReportingEnabled", 1);  // stale state: still counts as on

    apply_set(app, true);
    ASSERT_TRUE(app.status);
    // 17 is the number of recommended rows other than metrics, so this text has to follow when a
    // row is added to or dropped from the recommended ones.
    EXPECT_EQ(app.status->text, "Done: 17 switched on. Your old settings are backed up.");
    EXPECT_TRUE(app.status->ok);
    for (std::size_t row = 0; row < catalogue().size(); ++row) {
        const Tweak& tweak = catalogue()[row];
        const TweakState expected = tweak.id == "metrics" ? TweakState::SetDifferently
                                    : tweak.recommended   ? TweakState::On
                                                          : TweakState::Off;
        // tweak_states runs parallel to catalogue(): the same index means the same tweak in both.
        EXPECT_EQ(app.tweak_states[row], expected) << tweak.id;
    }
    // Having no record confirms that metrics was passed over, since switching it on would have
    // recorded its old value.
    EXPECT_FALSE(app.backup.contains(backup_key(tweak_by_id("metrics").entries[0])));
}

// Four rows start off and one of them cannot be written, which gives 3 switched on and 1 failed. A
// failing row does not stop the set: labs_icon is switched on as well.
TEST_F(Switching, TurnOnAllCountsSuccessesAndFailures) {
    const std::vector<std::string_view> off = {"metrics", "webrtc_ip", "chrome_yields",
                                               "labs_icon"};
    for (const Tweak& tweak : catalogue())
        if (std::find(off.begin(), off.end(), tweak.id) == off.end()) world.set_wanted(tweak);
    rescan(app);
    // The second entry is made to fail so that the first is still written. That is why
    // chrome_yields ends up set differently and not off.
    const PolicyEntry& failing = tweak_by_id("chrome_yields").entries[1];
    world.memory.fail_set_value(failing.path, failing.name, access_denied);
    app.tweak_errors.emplace(tweak_by_id("metrics").id, "older failure");
    app.tweak_errors.emplace(tweak_by_id("gemini").id, "untouched");

    apply_set(app, false);
    ASSERT_TRUE(app.status);
    EXPECT_EQ(app.status->text, "3 switched on, 1 failed (see the red text below).");
    EXPECT_FALSE(app.status->ok);
    // It starts with texts for metrics and gemini. The success of metrics removes one and the
    // failure of chrome_yields adds one, so two remain.
    EXPECT_EQ(app.tweak_errors.size(), 2u);
    EXPECT_EQ(app.tweak_errors.at("chrome_yields"),
              write_error(failing.path, failing.name, access_denied));
    EXPECT_EQ(app.tweak_errors.at("gemini"), "untouched") << "rows already on are not switched";
    EXPECT_EQ(app.tweak_states[row_of("metrics")], TweakState::On);
    EXPECT_EQ(app.tweak_states[row_of("webrtc_ip")], TweakState::On);
    EXPECT_EQ(app.tweak_states[row_of("labs_icon")], TweakState::On);
    EXPECT_EQ(app.tweak_states[row_of("chrome_yields")], TweakState::SetDifferently);
}

TEST_F(Switching, SetStatusStampsTheTime) {
    world.clock.at = std::chrono::milliseconds(1234);
    // The old line differs from the expected one in text, ok and time, so the checks show that
    // set_status replaces all three.
    app.status = StatusLine{"old", false, Instant{}};
    set_status(app, "Hello");
    ASSERT_TRUE(app.status);
    EXPECT_EQ(app.status->text, "Hello");
    EXPECT_TRUE(app.status->ok);
    EXPECT_EQ(app.status->set_at, Instant{std::chrono::milliseconds(1234)});
}

}  // namespace
}  // namespace tirzel
