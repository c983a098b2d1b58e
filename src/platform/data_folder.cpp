// The decisions about the data folder, the same on every platform.
#include "platform/data_folder.h"

namespace tirzel::platform {

FolderAction decide_folder_action(const FolderFacts& facts) {
    if (!facts.exists) return FolderAction::create;
    // A link is never followed, and what a stranger owns may hold anything.
    if (facts.is_link || !facts.owner_trusted) return FolderAction::move_aside;
    if (!facts.is_folder) return FolderAction::refuse;
    if (!facts.admin_only) return FolderAction::fix_rights;
    return FolderAction::use;
}

bool entry_can_stay(const EntryFacts& facts) {
    // Another name of the same file could be anyone's way to change it later.
    return !facts.is_link && facts.owner_trusted && !facts.others_can_change && !facts.has_other_names;
}

std::string aside_name(const std::string& path, std::uint64_t seconds, int attempt) {
    std::string name = path + ".untrusted-" + std::to_string(seconds);
    if (attempt > 0) name += "-" + std::to_string(attempt);
    return name;
}

}  // namespace tirzel::platform
