// What is done with the data folder for each thing found at its path, and with each entry of a
// folder whose rights let others in: the same table on every build.
#include "platform/data_folder.h"

#include <gtest/gtest.h>

namespace tirzel::platform {
namespace {

TEST(DataFolderDecision, EachFindingGetsItsAction) {
    struct Case {
        const char* name;
        FolderFacts facts;  // exists, is_link, is_folder, owner_trusted, admin_only
        FolderAction expected;
    };
    const Case cases[] = {
        {"missing", {false, false, false, false, false}, FolderAction::create},
        {"ours_as_made", {true, false, true, true, true}, FolderAction::use},
        {"ours_open_to_others", {true, false, true, true, false}, FolderAction::fix_rights},
        {"strangers_folder", {true, false, true, false, true}, FolderAction::move_aside},
        {"strangers_open_folder", {true, false, true, false, false}, FolderAction::move_aside},
        {"link_by_a_stranger", {true, true, true, false, false}, FolderAction::move_aside},
        // Whoever made it, a link is never followed.
        {"link_owned_by_admins", {true, true, true, true, true}, FolderAction::move_aside},
        {"link_to_a_file", {true, true, false, true, true}, FolderAction::move_aside},
        {"strangers_file", {true, false, false, false, false}, FolderAction::move_aside},
        {"admins_file", {true, false, false, true, true}, FolderAction::refuse},
        {"admins_open_file", {true, false, false, true, false}, FolderAction::refuse},
    };
    for (const Case& c : cases) EXPECT_EQ(decide_folder_action(c.facts), c.expected) << c.name;
}

TEST(DataFolderDecision, OnlyTrustedUnsharedEntriesStay) {
    struct Case {
        const char* name;
        EntryFacts facts;  // is_link, owner_trusted, others_can_change, has_other_names
        bool stays;
    };
    const Case cases[] = {
        {"written_by_the_program", {false, true, false, false}, true},
        {"planted_by_a_user", {false, false, false, false}, false},
        {"ours_but_writable_by_others", {false, true, true, false}, false},
        {"hard_link_to_a_file_elsewhere", {false, true, false, true}, false},
        {"link_made_by_admins", {true, true, false, false}, false},
        {"link_by_a_user", {true, false, true, false}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(entry_can_stay(c.facts), c.stays) << c.name;
}

TEST(DataFolderDecision, AsideNamesCarryTheTimeAndACounter) {
    EXPECT_EQ(aside_name("C:\\ProgramData\\Tirzel", 1766000000, 0), "C:\\ProgramData\\Tirzel.untrusted-1766000000");
    EXPECT_EQ(aside_name("/x/Tirzel", 5, 1), "/x/Tirzel.untrusted-5-1");
    EXPECT_EQ(aside_name("/x/Tirzel", 5, 12), "/x/Tirzel.untrusted-5-12");
}

}  // namespace
}  // namespace tirzel::platform
