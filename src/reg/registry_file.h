// The Linux build's HKEY_LOCAL_MACHINE: the emulation kept in a JSON file, so that what the
// program switches lasts from one run to the next. Every change is written back atomically.
#pragma once

#include <memory>
#include <string>

#include "platform/result.h"
#include "reg/registry_memory.h"

namespace tirzel::reg {

// The file's text for a tree, and back. Types and bytes are kept exactly; a name that is not
// valid UTF-16 is stored as its list of units.
std::string registry_to_json(const Snapshot& snapshot);
Result<Snapshot> registry_from_json(std::string_view text);

class FileRegistry final : public RegistryApi {
public:
    // A missing file starts empty; so does one that cannot be read or parsed, after it has been
    // moved aside to "{path}.unreadable-{unix seconds}". If it cannot be moved, every change
    // fails with error_registry_io_failed rather than overwrite it.
    static std::unique_ptr<FileRegistry> open(std::string path);

    long open_key(std::u16string_view path, KeyHandle& out) override;
    long create_key(std::u16string_view path, KeyHandle& out) override;
    long query_value(KeyHandle key, std::u16string_view name, std::uint32_t& type,
                     std::uint8_t* data, std::uint32_t& size) override;
    long set_value(KeyHandle key, std::u16string_view name, std::uint32_t type,
                   const std::uint8_t* data, std::uint32_t size) override;
    long delete_value(KeyHandle key, std::u16string_view name) override;
    long enum_value(KeyHandle key, std::uint32_t index, char16_t* name,
                    std::uint32_t& count) override;
    long enum_key(KeyHandle key, std::uint32_t index, char16_t* name,
                  std::uint32_t& count) override;
    long delete_key(std::u16string_view path) override;
    void close_key(KeyHandle key) override;

    MemoryRegistry& memory() { return memory_; }
    const std::string& path() const { return path_; }
    // Where an unreadable file was moved at opening; empty when none was.
    const std::string& moved_aside_to() const { return moved_aside_to_; }

private:
    explicit FileRegistry(std::string path) : path_(std::move(path)) {}
    template <class Change>
    long persist(Change change);

    std::string path_;
    std::string moved_aside_to_;
    bool can_save_ = true;
    MemoryRegistry memory_;
};

// The shell's entry: the registry stored at `path`.
std::unique_ptr<RegistryApi> open_file_registry(std::string path);

}  // namespace tirzel::reg
