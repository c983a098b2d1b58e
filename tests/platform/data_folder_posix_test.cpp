// The data folder on POSIX, end to end on the real file system: a symbolic link or another
// user's folder in its place is renamed aside (the link itself, never its target), a folder
// that group or others may enter gets mode 0700 and loses what strangers put inside.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/data_folder.h"
#include "platform/file_faults.h"
#include "platform/platform.h"
#include "support/test_env.h"

namespace tirzel::platform {
namespace {

namespace fs = std::filesystem;

// Numeric owner and group passed to chown, so no such account has to exist. Giving a file away
// needs root, hence the is_root() checks around its uses. Root's own id is 0, so this id differs
// from the caller's wherever it is used.
constexpr uid_t stranger = 4242;

// Each test gets a fresh fixture and so its own temporary root. folder() is only a path at first:
// a test puts something there, or leaves it missing, calls prepare_data_folder, then compares the
// disk and the returned readiness with what it staged.
class DataFolderPosix : public ::testing::Test {
protected:
    fs::path folder() const { return root_ / "Tirzel"; }
    std::string folder_str() const { return folder().string(); }

    // The entries beside the folder that were renamed aside.
    std::vector<fs::path> asides() const {
        std::vector<fs::path> found;
        // Looks at direct children of the root only, so entries renamed inside the folder don't
        // count here. The order is unspecified, which is why callers assert the size before they
        // index.
        for (const fs::directory_entry& entry : fs::directory_iterator(root_.path())) {
            if (entry.path().filename().string().starts_with("Tirzel.untrusted-")) found.push_back(entry.path());
        }
        return found;
    }
    static mode_t mode_of(const fs::path& path) {
        struct stat st {};
        // lstat reports a link's own mode, where stat would report its target's. The zeroed struct
        // makes a failed call yield mode 0 beside the recorded failure.
        EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
        // Drops the file type and keeps setuid, setgid and sticky with the permission bits: 040700
        // becomes 0700, while 041700 becomes 01700 and fails a comparison with 0700.
        return st.st_mode & 07777;
    }
    static bool is_root() { return geteuid() == 0; }

    test::TempDir root_;
    // Declared after root_, so it is destroyed first, before the temporary folder goes.
    ScopedFileFaults faults_;
};

TEST_F(DataFolderPosix, IsCreatedPrivateWithItsParents) {
    const fs::path nested = root_ / "a" / "b" / "Tirzel";
    ASSERT_TRUE(prepare_data_folder(nested.string()).ok());
    EXPECT_TRUE(fs::is_directory(nested));
    EXPECT_EQ(mode_of(nested), 0700u);
    ASSERT_TRUE(prepare_data_folder(nested.string()).ok()) << "a folder as made is used as it is";
    EXPECT_EQ(mode_of(nested), 0700u);
}

TEST_F(DataFolderPosix, LinkInItsPlaceIsRenamedAsideNeverFollowed) {
    const fs::path elsewhere = root_ / "elsewhere";
    fs::create_directory(elsewhere);
    // Serves as a marker: if the link were followed, this file would show up under folder() and
    // the emptiness check would fail.
    test::write_text(elsewhere / "backup.json", "planted");
    fs::create_directory_symlink(elsewhere, folder());
    // Read before the call because create_directory applies the umask, so the starting mode is not
    // a fixed number.
    const mode_t target_mode = mode_of(elsewhere);

    ASSERT_TRUE(prepare_data_folder(folder_str()).ok());
    // is_symlink looks at the name itself while is_directory follows links, so only both checks
    // together prove a real folder.
    EXPECT_FALSE(fs::is_symlink(folder()));
    EXPECT_TRUE(fs::is_directory(folder()));
    EXPECT_TRUE(fs::is_empty(folder()));
    EXPECT_EQ(mode_of(folder()), 0700u);
    const std::vector<fs::path> aside = asides();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_TRUE(fs::is_symlink(aside[0])) << "the link itself is kept, renamed";
    EXPECT_EQ(fs::read_symlink(aside[0]), elsewhere);
    EXPECT_EQ(test::read_text(elsewhere / "backup.json"), "planted");
    EXPECT_EQ(mode_of(elsewhere), target_mode) << "the target's rights are not touched";
}

TEST_F(DataFolderPosix, StrangersFolderIsRenamedAsideWithWhatItHolds) {
    if (!is_root()) GTEST_SKIP() << "needs root to give the folder to another user";
    fs::create_directory(folder());
    test::write_text(folder() / "backup.json", "planted");
    // Private mode leaves the foreign owner as the only thing wrong with the folder. It also
    // removes any dependence on the umask.
    ASSERT_EQ(chmod(folder().c_str(), 0700), 0);
    ASSERT_EQ(chown(folder().c_str(), stranger, stranger), 0);

    ASSERT_TRUE(prepare_data_folder(folder_str()).ok());
    EXPECT_TRUE(fs::is_empty(folder()));
    struct stat st {};
    ASSERT_EQ(stat(folder().c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, geteuid());
    const std::vector<fs::path> aside = asides();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(test::read_text(aside[0] / "backup.json"), "planted");
}

// One entry for each reason to be moved: writable by group, symbolic link, second hard link and,
// when run as root, another owner. backup.json has none of these and must keep its name and text.
TEST_F(DataFolderPosix, OpenFolderGetsPrivateModeAndLosesForeignEntries) {
    fs::create_directory(folder());
    test::write_text(folder() / "backup.json", "ours");
    test::write_text(folder() / "first_scan.json", "group may write");
    // Set explicitly, since a usual umask of 022 would strip the group write bit and leave 0644.
    ASSERT_EQ(chmod((folder() / "first_scan.json").c_str(), 0664), 0);
    test::write_text(root_ / "outside", "elsewhere");
    fs::create_symlink(root_ / "outside", folder() / "settings.json");
    // The file now has two names, so a change made through the outside name would show inside the
    // folder as well.
    fs::create_hard_link(root_ / "outside", folder() / "hard.json");
    if (is_root()) {
        test::write_text(folder() / "planted.json", "stranger's");
        ASSERT_EQ(chown((folder() / "planted.json").c_str(), stranger, stranger), 0);
    }
    // Through create_directory alone the umask could hold back the bits for group and others that
    // this case depends on.
    ASSERT_EQ(chmod(folder().c_str(), 0777), 0);

    ASSERT_TRUE(prepare_data_folder(folder_str()).ok());
    EXPECT_EQ(mode_of(folder()), 0700u);
    EXPECT_TRUE(asides().empty()) << "the folder itself stays";
    EXPECT_EQ(test::read_text(folder() / "backup.json"), "ours");
    std::vector<std::string> moved;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder())) {
        const std::string name = entry.path().filename().string();
        if (name == "backup.json") continue;
        const std::size_t mark = name.find(".untrusted-");
        ASSERT_NE(mark, std::string::npos) << name << " should have been moved aside";
        // Cuts the suffix, whose time part varies: "hard.json.untrusted-5" has its mark at 9 and
        // gives "hard.json".
        moved.push_back(name.substr(0, mark));
    }
    std::sort(moved.begin(), moved.end());
    std::vector<std::string> expected = {"first_scan.json", "hard.json", "settings.json"};
    // Index 2 lies between hard.json and settings.json, which keeps the expected list in the
    // sorted order of `moved`.
    if (is_root()) expected.insert(expected.begin() + 2, "planted.json");
    EXPECT_EQ(moved, expected);
    EXPECT_EQ(test::read_text(root_ / "outside"), "elsewhere");
}

// The folder is ours and may hold the records: it is never moved, only not used until a later
// call can put it right.
TEST_F(DataFolderPosix, OwnFolderWhoseEntryCannotMoveStaysInPlaceUnusedUntilPutRight) {
    fs::create_directory(folder());
    test::write_text(folder() / "backup.json", "ours");
    test::write_text(root_ / "outside", "elsewhere");
    fs::create_symlink(root_ / "outside", folder() / "settings.json");
    ASSERT_EQ(chmod(folder().c_str(), 0777), 0);
    // Only the entry's move fails: moving the whole folder aside instead would go through.
    inject_file_fault(FileStep::rename, access_denied_code(), 1);

    const FolderReadiness ready = prepare_data_folder(folder_str());
    ASSERT_FALSE(ready.ok());
    EXPECT_EQ(ready.error, os_error_text(access_denied_code()));
    EXPECT_FALSE(ready.nothing_there) << "the folder and its files are still there";
    EXPECT_TRUE(asides().empty());
    EXPECT_EQ(test::read_text(folder() / "backup.json"), "ours");
    EXPECT_TRUE(fs::is_symlink(folder() / "settings.json"));
    EXPECT_EQ(mode_of(folder()), 0777u) << "left as found when the entry cannot move";

    // The one injected failure was used up by the first call, so the same folder now goes through:
    // the link is moved and the mode is tightened.
    ASSERT_TRUE(prepare_data_folder(folder_str()).ok()) << "tried again at the next call";
    EXPECT_TRUE(asides().empty());
    EXPECT_EQ(mode_of(folder()), 0700u);
    EXPECT_EQ(test::read_text(folder() / "backup.json"), "ours");
    // symlink_status asks about the name itself; a plain exists would follow a link to the file
    // outside.
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder() / "settings.json"))) << "moved aside inside";
}

TEST_F(DataFolderPosix, LinkThatCannotBeRenamedIsNeverUsed) {
    const fs::path elsewhere = root_ / "elsewhere";
    fs::create_directory(elsewhere);
    fs::create_directory_symlink(elsewhere, folder());
    inject_file_fault(FileStep::rename, access_denied_code());

    const FolderReadiness ready = prepare_data_folder(folder_str());
    ASSERT_FALSE(ready.ok());
    EXPECT_EQ(ready.error, os_error_text(access_denied_code()));
    EXPECT_FALSE(ready.nothing_there) << "the link is still in its place";
    EXPECT_TRUE(fs::is_symlink(folder()));
    // Nothing was written through the link, although it still stands at the folder's path.
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

// A file of the user's own is neither moved nor replaced, unlike a link or a stranger's folder.
// Something occupies the path, so nothing_there stays false.
TEST_F(DataFolderPosix, OwnFileInItsPlaceIsRefused) {
    test::write_text(folder(), "a file");
    const FolderReadiness ready = prepare_data_folder(folder_str());
    ASSERT_FALSE(ready.ok());
    EXPECT_EQ(ready.error, os_error_text(ENOTDIR));
    EXPECT_FALSE(ready.nothing_there);
    EXPECT_EQ(test::read_text(folder()), "a file");
}

// Only a folder that cannot exist is known to hold nothing.
TEST_F(DataFolderPosix, FailureTellsWhetherAFolderIsThere) {
    test::write_text(root_ / "a-file", "x");
    // A regular file can have no children, so the absence of a folder here is certain, not merely
    // likely.
    const FolderReadiness below_a_file = prepare_data_folder((root_ / "a-file" / "Tirzel").string());
    ASSERT_FALSE(below_a_file.ok());
    EXPECT_EQ(below_a_file.error, os_error_text(ENOTDIR));
    EXPECT_TRUE(below_a_file.nothing_there);

    // The folder has to exist first, so that the injected EBUSY hits the opening of a real folder.
    // Such a failure says nothing about the content, hence nothing_there is false.
    ASSERT_TRUE(prepare_data_folder(folder_str()).ok());
    inject_file_fault(FileStep::open_folder, EBUSY);
    const FolderReadiness held = prepare_data_folder(folder_str());
    ASSERT_FALSE(held.ok());
    EXPECT_EQ(held.error, os_error_text(EBUSY));
    EXPECT_FALSE(held.nothing_there);
}

}  // namespace
}  // namespace tirzel::platform
