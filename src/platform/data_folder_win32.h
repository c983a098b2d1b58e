// The Windows side of the data folder, shown to its tests: the administrators-only security
// descriptor, how a found descriptor is judged, and descriptors staged in place of the file
// system's, because Wine keeps no owners and enforces no rights.
#pragma once

#include <windows.h>

#include <string>

namespace tirzel::platform {

// Owner Administrators; a protected DACL of exactly two ACEs, full control for SYSTEM and for
// Administrators, inherited by every file and folder made inside.
class AdminOnlyDescriptor {
public:
    AdminOnlyDescriptor();
    AdminOnlyDescriptor(const AdminOnlyDescriptor&) = delete;
    AdminOnlyDescriptor& operator=(const AdminOnlyDescriptor&) = delete;

    bool ok() const { return error_ == ERROR_SUCCESS; }
    DWORD error() const { return error_; }
    SECURITY_DESCRIPTOR* get() { return &descriptor_; }
    ACL* dacl() { return reinterpret_cast<ACL*>(acl_); }

private:
    DWORD error_ = ERROR_SUCCESS;
    alignas(DWORD) BYTE system_[SECURITY_MAX_SID_SIZE] = {};
    alignas(DWORD) BYTE admins_[SECURITY_MAX_SID_SIZE] = {};
    alignas(DWORD) BYTE acl_[256] = {};
    SECURITY_DESCRIPTOR descriptor_ = {};
};

// Judgements of a descriptor read back with its owner and DACL.
bool owner_is_trusted(PSECURITY_DESCRIPTOR descriptor);   // Administrators or SYSTEM
bool lets_only_admins_in(PSECURITY_DESCRIPTOR descriptor);  // protected, allows no one else
bool lets_others_change(PSECURITY_DESCRIPTOR descriptor);  // an ACE that applies to the object itself

// Tests: the descriptor (SDDL) that every look at the file or folder now at `path` sees, in place
// of the file system's, wherever it is moved; false when it cannot be opened.
bool stage_descriptor(const std::string& path, const std::wstring& sddl);
void clear_staged_descriptors();

}  // namespace tirzel::platform
