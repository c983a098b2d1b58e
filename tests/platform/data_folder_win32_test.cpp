// The data folder on Windows. The descriptor it is made with is parsed back ACE by ACE; found
// descriptors are judged from SDDL texts; and the actions run on real folders whose descriptors
// are staged, because Wine reports every file as its user's and enforces no rights. A junction
// in the folder's place is tried where the file system can make one (Wine 8 cannot).
#include <windows.h>
#include <sddl.h>
#include <winioctl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/data_folder.h"
#include "platform/data_folder_win32.h"
#include "platform/file_faults.h"
#include "platform/handles_win32.h"
#include "platform/platform.h"
#include "platform/wide_win32.h"
#include "support/test_env.h"

namespace tirzel::platform {
namespace {

namespace fs = std::filesystem;

// An ordinary account's SID, neither SYSTEM nor Administrators. It is only parsed out of SDDL
// text, which needs valid syntax but no existing account.
constexpr const wchar_t* user_sid = L"S-1-5-21-1-2-3-1001";

std::wstring sddl_of(PSECURITY_DESCRIPTOR descriptor) {
    wchar_t* text = nullptr;
    // Limits the text to the O: and D: parts. A group or audit part would otherwise become part of
    // the string that is compared.
    const SECURITY_INFORMATION parts = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    // The fallback text is no valid SDDL, so a failed conversion shows up as a mismatch in the
    // comparison.
    if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, parts, &text, nullptr))
        return L"(not convertible)";
    // The API allocates the text for its caller to release. The returned wstring is built from it
    // before this owner is destroyed.
    const UniqueLocal<wchar_t*> owner(text);
    return text;
}

// Checks the descriptor three ways: as one SDDL string, field by field through the Windows API,
// and by the same functions that judge found folders. The last way matters because a folder just
// made must pass as good at the next call.
TEST(AdminOnlyDescriptor, GivesSystemAndAdministratorsFullControlAndNothingElse) {
    AdminOnlyDescriptor descriptor;
    ASSERT_TRUE(descriptor.ok()) << descriptor.error();
    ASSERT_TRUE(IsValidSecurityDescriptor(descriptor.get()));
    EXPECT_EQ(sddl_of(descriptor.get()), L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)");

    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(GetSecurityDescriptorControl(descriptor.get(), &control, &revision));
    EXPECT_TRUE(control & SE_DACL_PROTECTED) << "nothing inherited from the folder above";
    EXPECT_TRUE(control & SE_DACL_PRESENT);

    PSID owner = nullptr;
    // Starts at the opposite of the expected value, so the check below passes only if the call
    // really wrote it.
    BOOL owner_defaulted = TRUE;
    ASSERT_TRUE(GetSecurityDescriptorOwner(descriptor.get(), &owner, &owner_defaulted));
    EXPECT_TRUE(IsWellKnownSid(owner, WinBuiltinAdministratorsSid));
    EXPECT_FALSE(owner_defaulted);

    BOOL present = FALSE;
    BOOL defaulted = TRUE;
    ACL* acl = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorDacl(descriptor.get(), &present, &acl, &defaulted));
    ASSERT_TRUE(present);
    // A DACL that is present but null grants everyone full access, so the present flag alone
    // proves nothing.
    ASSERT_NE(acl, nullptr);
    // The loop below reads exactly entries 0 and 1, so the count has to be settled first.
    ASSERT_EQ(acl->AceCount, 2);
    const WELL_KNOWN_SID_TYPE expected[] = {WinLocalSystemSid, WinBuiltinAdministratorsSid};
    for (DWORD i = 0; i < 2; ++i) {
        void* ace = nullptr;
        ASSERT_TRUE(GetAce(acl, i, &ace));
        const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE) << i;
        // Compared for equality rather than by bits: an added inherit-only flag would keep the
        // entry from applying to the folder itself.
        EXPECT_EQ(allowed->Header.AceFlags, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE)
            << "inherited by what is made inside";
        EXPECT_EQ(allowed->Mask, static_cast<ACCESS_MASK>(FILE_ALL_ACCESS)) << i;
        // SidStart is the first DWORD of a SID stored in place at the end of the ACE, so its
        // address serves as the PSID.
        EXPECT_TRUE(IsWellKnownSid(const_cast<DWORD*>(&allowed->SidStart), expected[i])) << i;
    }
    EXPECT_TRUE(owner_is_trusted(descriptor.get()));
    EXPECT_TRUE(lets_only_admins_in(descriptor.get()));
    EXPECT_FALSE(lets_others_change(descriptor.get()));
}

// The three judgements are independent. A user's folder whose DACL names only SYSTEM and
// Administrators is admin_only and still has an untrusted owner; one that users may read is not
// admin_only, yet others cannot change it.
TEST(AdminOnlyDescriptor, FoundDescriptorsAreJudged) {
    struct Case {
        const char* name;
        const wchar_t* sddl;
        bool owner_trusted;
        bool admin_only;
        bool others_can_change;
    };
    const std::wstring user_owner = std::wstring(L"O:") + user_sid;
    // A named variable because the table keeps only its c_str() pointer, which must stay valid
    // until the loop ends.
    const std::wstring by_user = user_owner + L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
    // Some rows differ by very little. "inherits_from_above" has the entries of "as_made" but
    // lacks P, and that alone makes admin_only false. An inherit-only entry (IO) gives no rights
    // on the object itself, so nobody else can change it, though it still ends admin_only. A deny
    // entry grants nothing and is no obstacle. WD means Everyone in the last field of an entry but
    // the right to change the DACL in its rights field, as in "user_may_change_rights".
    const Case cases[] = {
        {"as_made", L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", true, true, false},
        {"owned_by_system", L"O:SYD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", true, true, false},
        {"owned_by_a_user", by_user.c_str(), false, true, false},
        {"owned_by_everyone", L"O:WDD:P(A;OICI;FA;;;BA)", false, true, false},
        {"inherits_from_above", L"O:BAD:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", true, false, false},
        // C:\ProgramData's own entries: users may read, and make files and folders in it.
        {"program_data_rights",
         L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICIIO;GA;;;CO)(A;OICI;0x1200a9;;;BU)(A;CI;0x116;;;BU)", true,
         false, true},
        {"users_may_read", L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FR;;;BU)", true, false, false},
        {"everyone_full", L"O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;WD)", true, false, true},
        {"creator_owner_inherit_only", L"O:BAD:P(A;OICI;FA;;;BA)(A;OICIIO;FA;;;CO)", true, false, false},
        {"deny_only_for_others", L"O:BAD:P(D;OICI;FA;;;WD)(A;OICI;FA;;;BA)", true, true, false},
        {"empty_protected_dacl", L"O:BAD:P", true, true, false},
        {"user_may_change_rights", L"O:BAD:P(A;;WD;;;BU)(A;OICI;FA;;;BA)", true, false, true},
    };
    for (const Case& c : cases) {
        PSECURITY_DESCRIPTOR raw = nullptr;
        ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(c.sddl, SDDL_REVISION_1, &raw, nullptr))
            << c.name;
        // The conversion allocates the descriptor; this releases it at the end of each round, also
        // when a check fails.
        const UniqueLocal<PSECURITY_DESCRIPTOR> descriptor(raw);
        EXPECT_EQ(owner_is_trusted(raw), c.owner_trusted) << c.name;
        EXPECT_EQ(lets_only_admins_in(raw), c.admin_only) << c.name;
        EXPECT_EQ(lets_others_change(raw), c.others_can_change) << c.name;
    }
    // No DACL at all lets everyone in (built by hand: Wine's SDDL reader makes an empty one).
    SECURITY_DESCRIPTOR open{};
    ASSERT_TRUE(InitializeSecurityDescriptor(&open, SECURITY_DESCRIPTOR_REVISION));
    // TRUE with a null pointer makes a null DACL, which grants all access. The empty DACL in the
    // table is its opposite and grants none.
    ASSERT_TRUE(SetSecurityDescriptorDacl(&open, TRUE, nullptr, FALSE));
    // Marked protected so that a possible inheritance cannot be the reason for the first result
    // below; only the missing list is left.
    ASSERT_TRUE(SetSecurityDescriptorControl(&open, SE_DACL_PROTECTED, SE_DACL_PROTECTED));
    EXPECT_FALSE(lets_only_admins_in(&open));
    EXPECT_TRUE(lets_others_change(&open));
}

// The tests work through two channels: real files under root_, and descriptors staged by path,
// which stand for owners and rights the file system may not report. A test makes the files first,
// stages descriptors for them, then calls prepare_data_folder and looks at names and contents.
class DataFolderWin32 : public ::testing::Test {
protected:
    // Staged descriptors are not held by the fixture, so without this they would outlast the test.
    // The destructor body runs before root_ and faults_ are destroyed.
    ~DataFolderWin32() override { clear_staged_descriptors(); }

    fs::path folder() const { return root_ / "Tirzel"; }
    std::string folder_str() const { return root_.str() + "\\Tirzel"; }
    static std::string utf8(const fs::path& path) {
        // path::string() would convert to the narrow code page. u8string() gives UTF-8, but as
        // char8_t, which has to be copied into a std::string.
        const std::u8string text = path.u8string();
        return std::string(text.begin(), text.end());
    }
    std::vector<fs::path> asides() const {
        std::vector<fs::path> found;
        // Only direct children of the root are seen; an entry renamed inside the folder is found
        // through names_in instead.
        for (const fs::directory_entry& entry : fs::directory_iterator(root_.path())) {
            if (entry.path().filename().string().starts_with("Tirzel.untrusted-")) found.push_back(entry.path());
        }
        return found;
    }
    static std::vector<std::string> names_in(const fs::path& path) {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(path))
            names.push_back(entry.path().filename().string());
        // Directory order is unspecified, and callers compare the result with fixed lists.
        std::sort(names.begin(), names.end());
        return names;
    }

    test::TempDir root_;
    ScopedFileFaults faults_;
};

TEST_F(DataFolderWin32, IsCreatedWithItsParentsAndUsedAsMade) {
    const fs::path nested = root_ / "a" / "b" / "Tirzel";
    ASSERT_TRUE(prepare_data_folder(utf8(nested)).ok());
    EXPECT_TRUE(fs::is_directory(nested));
    // Written between the two calls so that the second has something to lose: a folder moved aside
    // or emptied would no longer list it.
    test::write_text(nested / "backup.json", "ours");
    ASSERT_TRUE(prepare_data_folder(utf8(nested)).ok());
    EXPECT_EQ(names_in(nested), std::vector<std::string>{"backup.json"});
}

TEST_F(DataFolderWin32, StrangersFolderIsRenamedAsideWithWhatItHolds) {
    fs::create_directory(folder());
    test::write_text(folder() / "backup.json", "planted");
    // Staged for the folder's path, while the folder itself is an ordinary one made by the test.
    ASSERT_TRUE(stage_descriptor(folder_str(), std::wstring(L"O:") + user_sid + L"D:P(A;OICI;FA;;;WD)"));

    ASSERT_TRUE(prepare_data_folder(folder_str()).ok());
    EXPECT_TRUE(fs::is_directory(folder()));
    EXPECT_TRUE(fs::is_empty(folder()));
    const std::vector<fs::path> aside = asides();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(test::read_text(aside[0] / "backup.json"), "planted");
    ASSERT_TRUE(prepare_data_folder(folder_str()).ok()) << "the new folder is judged on its own";
    // Still one: had the staged verdict stuck to the path, the second call would have moved the
    // new folder aside as well.
    EXPECT_EQ(asides().size(), 1u);
}

TEST_F(DataFolderWin32, HeldOpenStrangersFolderIsNeverUsed) {
    fs::create_directory(folder());
    ASSERT_TRUE(stage_descriptor(folder_str(), std::wstring(L"O:") + user_sid + L"D:P(A;OICI;FA;;;WD)"));
    // Opened without delete sharing, as its owner can, so that it cannot be renamed.
    const UniqueFile held(CreateFileW(to_wide(folder_str()).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    // Without the handle the rename could go through, and the test would not exercise the blocked
    // case.
    ASSERT_TRUE(held);

    const FolderReadiness ready = prepare_data_folder(folder_str());
    ASSERT_FALSE(ready.ok());
    // Renaming needs delete access, which Windows refuses while a handle opened without
    // FILE_SHARE_DELETE exists.
    EXPECT_EQ(ready.error, os_error_text(ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(ready.nothing_there);
    EXPECT_TRUE(asides().empty());
    EXPECT_TRUE(fs::is_empty(folder()));
}

// Antivirus and backup programs open folders without delete sharing: that is no reason to
// leave the program's own folder unused.
TEST_F(DataFolderWin32, OwnFolderHeldOpenWithoutDeleteSharingIsStillUsed) {
    ASSERT_TRUE(prepare_data_folder(folder_str()).ok());
    // Opened with the same sharing as the stranger's folder above. There a rename was required and
    // failed; here the folder is good as it stands, so the handle is no obstacle.
    const UniqueFile held(CreateFileW(to_wide(folder_str()).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    ASSERT_TRUE(held);
    const FolderReadiness ready = prepare_data_folder(folder_str());
    EXPECT_TRUE(ready.ok()) << ready.error;
    EXPECT_TRUE(asides().empty());
}

// Held with no sharing at all, the folder cannot even be looked at: not used, and not taken
// for absent either, since it may hold the records.
TEST_F(DataFolderWin32, OwnFolderHeldWithoutSharingIsNotUsedButStaysThere) {
    ASSERT_TRUE(prepare_data_folder(folder_str()).ok());
    test::write_text(folder() / "backup.json", "ours");
    // Share mode 0 shuts out other opens for reading as well. The handle is not const because the
    // test closes it midway.
    UniqueFile held(CreateFileW(to_wide(folder_str()).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    ASSERT_TRUE(held);
    const FolderReadiness ready = prepare_data_folder(folder_str());
    ASSERT_FALSE(ready.ok());
    EXPECT_EQ(ready.error, os_error_text(ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(ready.nothing_there);

    // Closing the handle is the only change before the next call, so its success shows that the
    // earlier refusal left the folder and its file intact.
    held.reset();
    ASSERT_TRUE(prepare_data_folder(folder_str()).ok());
    EXPECT_TRUE(asides().empty());
    EXPECT_EQ(test::read_text(folder() / "backup.json"), "ours");
}

// The administrators' folder may hold the records: never moved, only not used until a later
// call can put it right.
TEST_F(DataFolderWin32, AdministratorsFolderWhoseEntryCannotMoveStaysInPlaceUnusedUntilPutRight) {
    fs::create_directory(folder());
    test::write_text(folder() / "backup.json", "ours");
    test::write_text(folder() / "settings.json", "planted");
    // Owned by Administrators but unprotected and writable by users: the kind of folder that stays
    // while its entries are checked one by one.
    ASSERT_TRUE(stage_descriptor(folder_str(), L"O:BAD:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;CI;0x116;;;BU)"));
    ASSERT_TRUE(stage_descriptor(utf8(folder() / "settings.json"), std::wstring(L"O:") + user_sid + L"D:(A;;FA;;;WD)"));
    // Only the entry's move fails: moving the whole folder aside instead would go through.
    inject_file_fault(FileStep::rename, access_denied_code(), 1);

    const FolderReadiness ready = prepare_data_folder(folder_str());
    ASSERT_FALSE(ready.ok());
    EXPECT_EQ(ready.error, os_error_text(access_denied_code()));
    EXPECT_FALSE(ready.nothing_there);
    EXPECT_TRUE(asides().empty());
    // Both names are as before, so the failed move left no half-renamed entry.
    EXPECT_EQ(names_in(folder()), (std::vector<std::string>{"backup.json", "settings.json"}));

    // The injected failure was limited to one rename, so this call can finish what the first could
    // not.
    ASSERT_TRUE(prepare_data_folder(folder_str()).ok()) << "tried again at the next call";
    EXPECT_TRUE(asides().empty());
    EXPECT_EQ(test::read_text(folder() / "backup.json"), "ours");
    EXPECT_FALSE(fs::exists(folder() / "settings.json")) << "the stranger's file is moved aside inside";
}

TEST_F(DataFolderWin32, FolderThatCannotBeMadeLeavesNothingThere) {
    test::write_text(root_ / "a-file", "x");
    // The parent is a regular file, so no folder can exist at this path and nothing_there may be
    // true.
    const FolderReadiness ready = prepare_data_folder(root_.str() + "\\a-file\\Tirzel");
    ASSERT_FALSE(ready.ok());
    EXPECT_TRUE(ready.nothing_there);
}

// Entries are sorted by owner, by who may write and by hard links. Trusted entries keep their
// names, the others get the aside suffix, and the folder itself stays where it is.
TEST_F(DataFolderWin32, OpenFolderOfAdministratorsLosesForeignEntries) {
    fs::create_directory(folder());
    // Each file holds its own name as text, which lets the last check tell that backup.json is
    // still the same file.
    for (const char* name : {"backup.json", "settings.json", "first_scan.json", "writable.json"})
        test::write_text(folder() / name, name);
    test::write_text(root_ / "outside", "elsewhere");
    ASSERT_TRUE(CreateHardLinkW((folder() / "hard.json").c_str(), (root_ / "outside").c_str(), nullptr));
    // Users may read but not write here, which is no reason to move a file.
    const std::wstring ours = L"O:BAD:(A;;FA;;;SY)(A;;FA;;;BA)(A;;FR;;;BU)";
    ASSERT_TRUE(stage_descriptor(folder_str(), L"O:BAD:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;CI;0x116;;;BU)"));
    ASSERT_TRUE(stage_descriptor(utf8(folder() / "backup.json"), ours));
    // SYSTEM counts as a trusted owner just as Administrators does.
    ASSERT_TRUE(stage_descriptor(utf8(folder() / "first_scan.json"), L"O:SYD:(A;;FA;;;SY)"));
    ASSERT_TRUE(stage_descriptor(utf8(folder() / "settings.json"), std::wstring(L"O:") + user_sid + L"D:(A;;FA;;;WD)"));
    // The owner is trusted, so the write right given to users is what sends this file aside.
    ASSERT_TRUE(stage_descriptor(utf8(folder() / "writable.json"), L"O:BAD:(A;;FA;;;BA)(A;;FW;;;BU)"));

    ASSERT_TRUE(prepare_data_folder(folder_str()).ok());
    EXPECT_TRUE(asides().empty()) << "the folder itself stays";
    std::vector<std::string> kept;
    std::vector<std::string> moved;
    for (const std::string& name : names_in(folder())) {
        const std::size_t mark = name.find(".untrusted-");
        if (mark == std::string::npos) {
            kept.push_back(name);
        } else {
            // Keeps the part before the mark, since the time after it varies:
            // "hard.json.untrusted-5" gives "hard.json".
            moved.push_back(name.substr(0, mark));
        }
    }
    EXPECT_EQ(kept, (std::vector<std::string>{"backup.json", "first_scan.json"}));
    EXPECT_EQ(moved, (std::vector<std::string>{"hard.json", "settings.json", "writable.json"}));
    EXPECT_EQ(test::read_text(folder() / "backup.json"), "backup.json");
}

TEST_F(DataFolderWin32, OwnFileInItsPlaceIsRefused) {
    test::write_text(folder(), "a file");
    const FolderReadiness ready = prepare_data_folder(folder_str());
    ASSERT_FALSE(ready.ok());
    EXPECT_EQ(ready.error, os_error_text(ERROR_PATH_NOT_FOUND));
    // The path is taken by a file, so this must not be read as an absent folder, although the
    // error says the path was not found.
    EXPECT_FALSE(ready.nothing_there);
    EXPECT_EQ(test::read_text(folder()), "a file");
}

// A mount point (junction) as any user can make one in a folder they may write.
bool make_junction(const fs::path& link, const fs::path& target) {
    // Makes the empty directory that is then turned into a junction. If a later step fails it
    // stays behind, and the caller has to remove it.
    if (!CreateDirectoryW(link.c_str(), nullptr)) return false;
    // Backup semantics are required to open a directory at all; the reparse flag opens the
    // directory itself rather than anything it may point to.
    const UniqueFile handle(CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!handle) return false;
    const std::wstring substitute = L"\\??\\" + target.wstring();
    const std::wstring print = target.wstring();
    const USHORT substitute_bytes = static_cast<USHORT>(substitute.size() * sizeof(wchar_t));
    const USHORT print_bytes = static_cast<USHORT>(print.size() * sizeof(wchar_t));
    // REPARSE_DATA_BUFFER's mount-point form: tag, length, reserved, four offsets, the names.
    std::vector<BYTE> buffer(16 + substitute_bytes + 2 + print_bytes + 2);
    // Leaves out the 8 header bytes for tag, length and reserved. For the target C:\t the
    // substitute takes 16 bytes and the print name 8, so the buffer has 16+16+2+8+2 = 44 bytes and
    // this is 36.
    const USHORT data_length = static_cast<USHORT>(buffer.size() - 8);
    const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
    // Offsets count from the start of the names, lengths leave out the terminators. For C:\t this
    // gives 0, 16, 18, 8: the print name begins after the substitute and its 2-byte null.
    const USHORT fields[] = {0, substitute_bytes, static_cast<USHORT>(substitute_bytes + 2), print_bytes};
    // Copied at fixed positions: tag at 0, length at 4, the four fields at 8. The reserved bytes 6
    // and 7 keep the zeros the vector started with.
    std::memcpy(buffer.data(), &tag, 4);
    std::memcpy(buffer.data() + 4, &data_length, 2);
    std::memcpy(buffer.data() + 8, fields, sizeof fields);
    std::memcpy(buffer.data() + 16, substitute.c_str(), substitute_bytes + 2);
    // The extra 2 bytes take the terminator along. In the C:\t example the copy starts at 34 and
    // ends at 44, exactly the end of the buffer.
    std::memcpy(buffer.data() + 16 + substitute_bytes + 2, print.c_str(), print_bytes + 2);
    DWORD returned = 0;
    return DeviceIoControl(handle.get(), FSCTL_SET_REPARSE_POINT, buffer.data(), static_cast<DWORD>(buffer.size()),
                           nullptr, 0, &returned, nullptr) != 0;
}

TEST_F(DataFolderWin32, JunctionInItsPlaceIsRenamedAsideNeverFollowed) {
    const fs::path elsewhere = root_ / "elsewhere";
    fs::create_directory(elsewhere);
    test::write_text(elsewhere / "backup.json", "planted");
    if (!make_junction(folder(), elsewhere)) {
        // Read before fs::remove, whose own system calls may replace the last error.
        const DWORD error = GetLastError();
        // Clears the plain directory a partly failed attempt leaves; if none was made, there is
        // nothing to remove and this does no harm.
        fs::remove(folder());
        GTEST_SKIP() << "this file system makes no junctions: " << os_error_text(static_cast<int>(error));
    }

    ASSERT_TRUE(prepare_data_folder(folder_str()).ok());
    const DWORD attributes = GetFileAttributesW(folder().c_str());
    // The invalid value has all bits set, so without this check a missing folder would look like
    // one that is still a link.
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(attributes & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
    EXPECT_TRUE(fs::is_empty(folder()));
    const std::vector<fs::path> aside = asides();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_NE(GetFileAttributesW(aside[0].c_str()) & FILE_ATTRIBUTE_REPARSE_POINT, 0u) << "the link itself moved";
    // The target still lists its one file under the old name: nothing behind the junction was
    // renamed or added.
    EXPECT_EQ(names_in(elsewhere), std::vector<std::string>{"backup.json"});
    EXPECT_EQ(test::read_text(elsewhere / "backup.json"), "planted");
}

}  // namespace
}  // namespace tirzel::platform
