// The two backups the save probe alternates between: a few kilobytes each, differing in every
// record and in length, so a torn write of one can never read back as the other.
#pragma once

#include <cstdint>
#include <string>

#include "core/catalogue.h"
#include "core/data_files.h"

namespace tirzel::test {

inline BackupMap probe_backup(bool newer) {
    const std::string suffix = newer ? "_new" : "_old";
    const std::string text = newer ? "n\xC3\xA9w \"text\"\t" : "old text ";
    const std::uint8_t marker = newer ? 1 : 2;
    BackupMap backup;
    for (int i = 0; i < (newer ? 64 : 48); ++i) {
        const std::string key = std::string(POLICY_KEY) + "|Value" + std::to_string(i) + suffix;
        const auto number = static_cast<std::uint32_t>(newer ? 4000000000u + i : i);
        const auto byte = static_cast<std::uint8_t>(i);
        switch (i % 4) {
            case 0: backup.emplace(key, Dword{number}); break;
            case 1: backup.emplace(key, Str{text + std::to_string(i)}); break;
            case 2: backup.emplace(key, Bin{{0, 255, byte, marker}}); break;
            default: backup.emplace(key, Missing{}); break;
        }
    }
    return backup;
}

}  // namespace tirzel::test
