// The data folder on Windows: made with an administrators-only descriptor, looked at through a
// handle opened on the path itself (never through a link), and put right or renamed aside
// through that same handle, so that what is changed is what was judged.
#include "platform/data_folder_win32.h"

#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>
#include <vector>

#include "platform/common.h"
#include "platform/data_folder.h"
#include "platform/file_faults.h"
#include "platform/handles_win32.h"
#include "platform/platform.h"
#include "platform/wide_win32.h"

namespace tirzel::platform {
namespace {

Failure error_of(DWORD code) { return Failure{os_error_text(static_cast<int>(code))}; }

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD no_follow = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;

// Rights that let a holder change an object or its rights, as opposed to reading it.
constexpr ACCESS_MASK change_rights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_DELETE_CHILD |
                                      FILE_WRITE_ATTRIBUTES | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE |
                                      GENERIC_ALL | MAXIMUM_ALLOWED;

bool is_admin_or_system(PSID sid) {
    return sid != nullptr && IsValidSid(sid) &&
           (IsWellKnownSid(sid, WinBuiltinAdministratorsSid) || IsWellKnownSid(sid, WinLocalSystemSid));
}

struct DaclView {
    ACL* acl = nullptr;  // nullptr: no DACL, which lets everyone in
    bool is_protected = false;
};

std::optional<DaclView> dacl_of(PSECURITY_DESCRIPTOR descriptor) {
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    ACL* acl = nullptr;
    if (!GetSecurityDescriptorDacl(descriptor, &present, &acl, &defaulted)) return std::nullopt;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (!GetSecurityDescriptorControl(descriptor, &control, &revision)) return std::nullopt;
    return DaclView{present ? acl : nullptr, (control & SE_DACL_PROTECTED) != 0};
}

// Staged descriptors belong to the object (volume and file index), so that a folder made anew
// in the place of a staged one is judged on its own.
using FileId = std::tuple<DWORD, DWORD, DWORD>;
FileId id_of(const BY_HANDLE_FILE_INFORMATION& info) {
    return {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}

std::mutex staged_mutex;
std::map<FileId, std::wstring> staged;
std::atomic<bool> any_staged{false};

std::optional<std::wstring> staged_descriptor(const FileId& id) {
    if (!any_staged.load(std::memory_order_relaxed)) return std::nullopt;
    const std::lock_guard lock(staged_mutex);
    const auto found = staged.find(id);
    if (found == staged.end()) return std::nullopt;
    return found->second;
}

// Wine reports every file as its user's and makes rights up from the Unix mode bits, enforcing
// neither; there only links are judged.
bool system_keeps_owners() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll == nullptr || GetProcAddress(ntdll, "wine_get_version") == nullptr;
}

struct Look {
    UniqueFile handle;
    DWORD granted = 0;
    DWORD refusal = ERROR_ACCESS_DENIED;  // why the fuller rights were not given
    FolderFacts facts;
    bool others_can_change = true;
    bool has_other_names = false;
};

void judge(PSECURITY_DESCRIPTOR descriptor, Look& look) {
    look.facts.owner_trusted = owner_is_trusted(descriptor);
    look.facts.admin_only = lets_only_admins_in(descriptor);
    look.others_can_change = lets_others_change(descriptor);
}

void judge_rights(const FileId& id, Look& look) {
    if (const std::optional<std::wstring> sddl = staged_descriptor(id)) {
        PSECURITY_DESCRIPTOR raw = nullptr;
        if (ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl->c_str(), SDDL_REVISION_1, &raw, nullptr)) {
            const UniqueLocal<PSECURITY_DESCRIPTOR> descriptor(raw);
            judge(descriptor.get(), look);
        }
        return;
    }
    if (!system_keeps_owners()) {
        look.facts.owner_trusted = true;
        look.facts.admin_only = true;
        look.others_can_change = false;
        return;
    }
    if ((look.granted & READ_CONTROL) == 0) return;  // hidden from an administrator: a stranger's
    PSECURITY_DESCRIPTOR raw = nullptr;
    const DWORD error = GetSecurityInfo(look.handle.get(), SE_FILE_OBJECT,
                                        OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                        nullptr, nullptr, &raw);
    const UniqueLocal<PSECURITY_DESCRIPTOR> descriptor(raw);
    if (error == ERROR_SUCCESS) judge(descriptor.get(), look);
}

// Opens the path itself, a link included, and reads what it is. A missing path is no error.
// `listing` adds the right to list a folder through the same handle.
Result<Look> look_at(const std::string& path, DWORD listing = 0) {
    const std::wstring wide = to_wide(path);
    Look look;
    // Everything an action may need first. A stranger's folder may refuse to show its
    // descriptor, yet the rights of the folder above still let an administrator rename it; a
    // program holding it open without delete sharing leaves it readable, not renamable. An
    // action that needs a right the handle lacks then fails, and nothing is used.
    const DWORD tries[] = {READ_CONTROL | WRITE_DAC | DELETE | FILE_READ_ATTRIBUTES | listing,
                           READ_CONTROL | DELETE | FILE_READ_ATTRIBUTES, READ_CONTROL | FILE_READ_ATTRIBUTES | listing,
                           DELETE | FILE_READ_ATTRIBUTES};
    DWORD error = ERROR_SUCCESS;
    for (const DWORD access : tries) {
        look.handle.reset(CreateFileW(wide.c_str(), access, share_all, nullptr, OPEN_EXISTING, no_follow, nullptr));
        if (look.handle) {
            look.granted = access;
            break;
        }
        error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return look;
        if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) return error_of(error);
        if (access == tries[0]) look.refusal = error;
    }
    if (!look.handle) return error_of(error);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(look.handle.get(), &info)) return error_of(GetLastError());
    look.facts.exists = true;
    look.facts.is_link = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    look.facts.is_folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    look.has_other_names = !look.facts.is_folder && info.nNumberOfLinks > 1;
    judge_rights(id_of(info), look);
    return look;
}

// An action goes ahead only with the rights it needs on the judged handle; else it fails as
// the fuller open did.
Status require(const Look& look, DWORD rights) {
    if ((look.granted & rights) == rights) return {};
    return error_of(look.refusal);
}

// Renames the object looked at (a link itself, never its target) to its first free aside name.
Status move_aside(const Look& look, const std::string& path) {
    if (const int code = take_file_fault(FileStep::rename); code != 0) return error_of(static_cast<DWORD>(code));
    if (Status allowed = require(look, DELETE); !allowed.ok()) return allowed;
    const std::uint64_t now = unix_time_seconds();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::wstring target = to_wide(aside_name(path, now, attempt));
        // FILE_RENAME_INFO ends in the name; its own size leaves room for the final NUL.
        std::vector<std::uint64_t> buffer((sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t)) / 8 + 1);
        auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
        info->ReplaceIfExists = FALSE;
        info->RootDirectory = nullptr;
        info->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
        std::copy(target.begin(), target.end(), info->FileName);
        if (SetFileInformationByHandle(look.handle.get(), FileRenameInfo, info, static_cast<DWORD>(buffer.size() * 8)))
            return {};
        const DWORD error = GetLastError();
        if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) return error_of(error);
    }
    return error_of(ERROR_ALREADY_EXISTS);
}

// The names in the folder, read through its handle: no second open of the path, and none
// that could clash with the handle's own sharing.
Result<std::vector<std::string>> names_in(HANDLE folder) {
    std::vector<std::string> names;
    std::vector<std::uint64_t> buffer(8192);
    FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
    for (;;) {
        if (!GetFileInformationByHandleEx(folder, kind, buffer.data(), static_cast<DWORD>(buffer.size() * 8))) {
            if (GetLastError() == ERROR_NO_MORE_FILES) return names;
            return error_of(GetLastError());
        }
        kind = FileIdBothDirectoryInfo;
        const BYTE* at = reinterpret_cast<const BYTE*>(buffer.data());
        for (;;) {
            const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(at);
            const std::wstring_view name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
            if (name != L"." && name != L"..") names.push_back(to_utf8(name));
            if (entry->NextEntryOffset == 0) break;
            at += entry->NextEntryOffset;
        }
    }
}

// Moves aside every entry that someone else could have put there or could still change.
Status clear_foreign_entries(HANDLE handle, const std::string& folder) {
    const Result<std::vector<std::string>> names = names_in(handle);
    if (!names.ok()) return Failure{names.error};
    for (const std::string& name : names.value) {
        if (name.find(".untrusted-") != std::string::npos) continue;
        const std::string path = join_path(folder, name);
        const Result<Look> look = look_at(path);
        if (!look.ok()) return Failure{look.error};
        if (!look.value.facts.exists) continue;
        EntryFacts facts;
        facts.is_link = look.value.facts.is_link;
        facts.owner_trusted = look.value.facts.owner_trusted;
        facts.others_can_change = look.value.others_can_change;
        facts.has_other_names = look.value.has_other_names;
        if (entry_can_stay(facts)) continue;
        if (Status moved = move_aside(look.value, path); !moved.ok()) return moved;
    }
    return {};
}

// Looked at before the rights change, so that a file that cannot be moved leaves the folder
// as it was, and again after, for what came in meanwhile. Setting the DACL passes its
// inheritable entries down to what is inside.
Status fix_rights(const Look& look, const std::string& path) {
    if (Status allowed = require(look, WRITE_DAC | FILE_LIST_DIRECTORY); !allowed.ok()) return allowed;
    const HANDLE folder = look.handle.get();
    if (Status st = clear_foreign_entries(folder, path); !st.ok()) return st;
    AdminOnlyDescriptor descriptor;
    if (!descriptor.ok()) return error_of(descriptor.error());
    const DWORD error = SetSecurityInfo(folder, SE_FILE_OBJECT,
                                        DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                        nullptr, descriptor.dacl(), nullptr);
    if (error != ERROR_SUCCESS) return error_of(error);
    return clear_foreign_entries(folder, path);
}

// The error code of CreateDirectoryW, ERROR_SUCCESS when made.
DWORD create_admin_only(const std::string& path) {
    if (const std::string parent = parent_folder_with(path, "\\/"); !parent.empty()) {
        [[maybe_unused]] const Status made = create_dirs(parent);  // else the folder's own creation says why
    }
    AdminOnlyDescriptor descriptor;
    if (!descriptor.ok()) return descriptor.error();
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.get(), FALSE};
    return CreateDirectoryW(to_wide(path).c_str(), &attributes) ? ERROR_SUCCESS : GetLastError();
}

}  // namespace

AdminOnlyDescriptor::AdminOnlyDescriptor() {
    DWORD system_size = sizeof system_;
    DWORD admins_size = sizeof admins_;
    ACL* acl = dacl();
    const DWORD inherit = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
    const bool built =
        CreateWellKnownSid(WinLocalSystemSid, nullptr, system_, &system_size) &&
        CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, admins_, &admins_size) &&
        InitializeAcl(acl, sizeof acl_, ACL_REVISION) &&
        AddAccessAllowedAceEx(acl, ACL_REVISION, inherit, FILE_ALL_ACCESS, system_) &&
        AddAccessAllowedAceEx(acl, ACL_REVISION, inherit, FILE_ALL_ACCESS, admins_) &&
        InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) &&
        SetSecurityDescriptorOwner(&descriptor_, admins_, FALSE) &&
        SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE) &&
        SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
    if (!built) error_ = GetLastError() != ERROR_SUCCESS ? GetLastError() : ERROR_INVALID_SECURITY_DESCR;
}

bool owner_is_trusted(PSECURITY_DESCRIPTOR descriptor) {
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    return GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) && is_admin_or_system(owner);
}

bool lets_only_admins_in(PSECURITY_DESCRIPTOR descriptor) {
    const std::optional<DaclView> view = dacl_of(descriptor);
    if (!view || view->acl == nullptr || !view->is_protected) return false;
    for (DWORD i = 0; i < view->acl->AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(view->acl, i, &ace)) return false;
        const BYTE type = static_cast<ACE_HEADER*>(ace)->AceType;
        if (type == ACCESS_DENIED_ACE_TYPE) continue;
        // Any other kind of entry (object, callback, ...) may let someone in.
        if (type != ACCESS_ALLOWED_ACE_TYPE) return false;
        if (!is_admin_or_system(&static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart)) return false;
    }
    return true;
}

bool lets_others_change(PSECURITY_DESCRIPTOR descriptor) {
    const std::optional<DaclView> view = dacl_of(descriptor);
    if (!view || view->acl == nullptr) return true;
    for (DWORD i = 0; i < view->acl->AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(view->acl, i, &ace)) return true;
        const auto* header = static_cast<ACE_HEADER*>(ace);
        if (header->AceType == ACCESS_DENIED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE) != 0) continue;
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) return true;
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        if (!is_admin_or_system(&allowed->SidStart) && (allowed->Mask & change_rights) != 0) return true;
    }
    return false;
}

bool stage_descriptor(const std::string& path, const std::wstring& sddl) {
    const std::wstring wide = to_wide(path);
    const UniqueFile file(
        CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, share_all, nullptr, OPEN_EXISTING, no_follow, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!file || !GetFileInformationByHandle(file.get(), &info)) return false;
    const std::lock_guard lock(staged_mutex);
    staged[id_of(info)] = sddl;
    any_staged.store(true, std::memory_order_relaxed);
    return true;
}

void clear_staged_descriptors() {
    const std::lock_guard lock(staged_mutex);
    staged.clear();
    any_staged.store(false, std::memory_order_relaxed);
}

FolderReadiness prepare_data_folder(const std::string& path) {
    // A few rounds, in case someone else puts something there between the look and the creation.
    for (int round = 0; round < 3; ++round) {
        if (const int code = take_file_fault(FileStep::open_folder); code != 0)
            return {error_of(static_cast<DWORD>(code)).text};
        Result<Look> look = look_at(path, FILE_LIST_DIRECTORY | SYNCHRONIZE);
        if (!look.ok()) return {look.error};
        switch (decide_folder_action(look.value.facts)) {
            case FolderAction::use:
                return {};
            case FolderAction::refuse:
                return {error_of(ERROR_PATH_NOT_FOUND).text};  // as a file opened inside it would fail
            case FolderAction::fix_rights:
                // Administrators', and perhaps holding the records: never moved, only left for
                // the next call.
                if (Status fixed = fix_rights(look.value, path); !fixed.ok()) return {fixed.error};
                return {};
            case FolderAction::move_aside:
                if (Status moved = move_aside(look.value, path); !moved.ok()) return {moved.error};
                [[fallthrough]];
            case FolderAction::create:
                if (const DWORD error = create_admin_only(path); error != ERROR_ALREADY_EXISTS) {
                    if (error == ERROR_SUCCESS) return {};
                    return {.error = error_of(error).text, .nothing_there = true};
                }
                break;
        }
    }
    return {error_of(ERROR_ALREADY_EXISTS).text};
}

}  // namespace tirzel::platform
