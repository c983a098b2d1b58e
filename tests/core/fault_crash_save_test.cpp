// A save cut short by a crash: a probe process saves "backup.json" in a loop and is killed at
// random moments; every time, the file must read back as one whole backup, old or new.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/data_files.h"
#include "fault_backups.h"
#include "fault_process.h"
#include "platform/platform.h"
#include "support/test_env.h"

namespace tirzel {
namespace {

using Clock = std::chrono::steady_clock;

std::string probe_program() {
    const Result<std::string> self = platform::current_exe_path();
    if (!self.ok()) return {};
    const std::size_t slash = self.value.find_last_of("\\/");
    return platform::join_path(self.value.substr(0, slash), TIRZEL_FAULT_PROBE_NAME);
}

// Leftovers of saves that were cut short; removed, so each round counts only its own.
int remove_temporary_files(const std::string& folder) {
    int removed = 0;
    for (const std::string& name : platform::list_dir(folder).value) {
        if (name == "backup.json") continue;
        removed += platform::delete_file(platform::join_path(folder, name)).ok() ? 1 : 0;
    }
    return removed;
}

// How long one save takes here, so the kills can be spread over a few save cycles.
std::chrono::microseconds typical_save_time(const BackupMap& backup) {
    std::vector<Clock::duration> took;
    for (int i = 0; i < 9; ++i) {
        const auto start = Clock::now();
        EXPECT_TRUE(save_backup(backup).ok());
        took.push_back(Clock::now() - start);
    }
    std::nth_element(took.begin(), took.begin() + 4, took.end());
    const auto median = std::chrono::duration_cast<std::chrono::microseconds>(took[4]);
    return std::max(std::chrono::microseconds(50), median);
}

TEST(FaultCrashDuringSave, KilledSaverLeavesTheOldOrTheNewBackup) {
    const test::TempDir root;
    test::ScopedEnv env;
    env.set("ProgramData", root.str());  // inherited by the probe
    const Result<std::string> data_folder = data_dir();
    ASSERT_TRUE(data_folder.ok()) << data_folder.error;
    const std::string& folder = data_folder.value;
    const std::string backup_path = platform::join_path(folder, "backup.json");
    const std::string ready = platform::join_path(root.str(), "probe-ready");
    const BackupMap old_backup = test::probe_backup(false);
    const BackupMap new_backup = test::probe_backup(true);
    ASSERT_NE(serialize_backup(old_backup).size(), serialize_backup(new_backup).size());

    const std::string program = probe_program();
    ASSERT_TRUE(platform::path_exists(program)) << program;
    const std::chrono::microseconds cycle = typical_save_time(old_backup);
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    std::uniform_int_distribution<long long> delay_us(0, 3 * cycle.count());
    SCOPED_TRACE("seed " + std::to_string(seed) + ", save cycle " + std::to_string(cycle.count()) + " us");

    int saw_old = 0, saw_new = 0, cut_short = 0;
    for (int round = 0; round < test::kill_rounds(); ++round) {
        (void)platform::delete_file(ready);
        test::KillableProcess probe(program, {ready});
        ASSERT_TRUE(probe.started()) << program;
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (!platform::path_exists(ready) && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        ASSERT_TRUE(platform::path_exists(ready)) << "the probe never finished its first save";
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
        ASSERT_TRUE(probe.kill()) << "the probe stopped on its own in round " << round;

        const Result<std::string> text = platform::read_file(backup_path);
        ASSERT_TRUE(text.ok()) << "round " << round << ": " << text.error;
        const std::optional<BackupMap> read = parse_backup(text.value);
        ASSERT_TRUE(read) << "round " << round << ": torn file of " << text.value.size() << " bytes";
        ASSERT_TRUE(*read == old_backup || *read == new_backup) << "round " << round;
        EXPECT_EQ(load_backup(), *read);
        (*read == old_backup ? saw_old : saw_new) += 1;
        cut_short += remove_temporary_files(folder);
    }
    // Both must turn up, or the probe was not really alternating.
    EXPECT_GT(saw_old, 0);
    EXPECT_GT(saw_new, 0);
    RecordProperty("kills", test::kill_rounds());
    RecordProperty("kills_mid_save", cut_short);
    std::printf("%d kills: %d left the old backup, %d the new one, %d cut a save short\n",
                test::kill_rounds(), saw_old, saw_new, cut_short);
}

}  // namespace
}  // namespace tirzel
