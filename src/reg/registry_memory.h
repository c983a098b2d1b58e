// An emulated HKEY_LOCAL_MACHINE behind the RegistryApi seam: the Linux build's registry and the
// tests' one. It behaves like the Win32 calls wherever the registry operations rely on them, and
// has hooks that let tests deny access, fail writes part-way and change a value mid-read.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "reg/registry_api.h"

namespace tirzel::reg {

// Further Win32 statuses the emulation returns.
inline constexpr long error_invalid_handle = 6;
inline constexpr long error_bad_pathname = 161;
inline constexpr long error_registry_io_failed = 1016;
inline constexpr long error_key_deleted = 1018;

// Key and value names compare by upper-casing each UTF-16 unit, as Windows does. A unit maps to
// its simple upper-case letter from the Unicode data when that letter lower-cases back to it
// (every BMP case pair); one-way mappings such as dotless i -> I and final sigma -> capital sigma
// are left out, which matches Wine's registry unit for unit. Surrogates compare as they are.
char16_t fold_unit(char16_t unit);
std::u16string fold_name(std::u16string_view name);

struct RawValue {
    std::u16string name;
    std::uint32_t type = reg_none;
    std::vector<std::uint8_t> bytes;
    bool operator==(const RawValue&) const = default;
};

// One key of a snapshot: its full path as created (case kept) and its values in order.
struct KeyRecord {
    std::u16string path;
    std::vector<RawValue> values;
    bool operator==(const KeyRecord&) const = default;
};

// The whole tree, parents before children, subkeys in enumeration order; the root is the
// record with the empty path.
using Snapshot = std::vector<KeyRecord>;

// Readable form of a snapshot for test failure messages.
std::string describe(const Snapshot& snapshot);

enum class Deny { all, write };

class MemoryRegistry final : public RegistryApi {
public:
    MemoryRegistry();
    ~MemoryRegistry() override;
    MemoryRegistry(const MemoryRegistry&) = delete;
    MemoryRegistry& operator=(const MemoryRegistry&) = delete;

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

    // Direct access for tests and the file store; paths are created with their parents.
    void set_raw(std::u16string_view path, std::u16string_view name, std::uint32_t type,
                 std::vector<std::uint8_t> bytes);
    void set_raw(std::string_view path, std::string_view name, std::uint32_t type,
                 std::vector<std::uint8_t> bytes);
    std::optional<RawValue> get_raw(std::string_view path, std::string_view name) const;
    void create_path(std::u16string_view path);
    bool key_exists(std::string_view path) const;

    Snapshot snapshot() const;
    // Replaces the whole tree; handles open on the old tree then fail as on a deleted key.
    void restore(const Snapshot& snapshot);
    // Counts every change of the tree, so a store can tell whether a call changed anything.
    std::uint64_t generation() const { return generation_; }
    std::size_t open_handle_count() const { return handles_.size(); }

    // Hooks. A denied key and every key beneath it: `Deny::all` fails open_key, create_key and
    // delete_key with error_access_denied; `Deny::write` fails only create_key and delete_key.
    void deny_access(std::string_view path, Deny what = Deny::all);
    // set_value or delete_value of that value returns `status` until the hooks are cleared.
    void fail_set_value(std::string_view path, std::string_view name, long status);
    void fail_delete_value(std::string_view path, std::string_view name, long status);
    // Once: right after the next successful size query of that value, its data becomes `bytes`.
    void resize_after_size_query(std::string_view path, std::string_view name,
                                 std::vector<std::uint8_t> bytes);
    void clear_hooks();

private:
    struct Node;
    struct OpenKey;

    long open(std::u16string_view path, bool create, bool writable, KeyHandle& out);
    OpenKey* find_handle(KeyHandle key) const;
    Node* find_node(std::u16string_view path) const;
    Node* make_path(std::u16string_view path);
    std::optional<Deny> denial(const std::u16string& folded_path) const;
    void changed() { ++generation_; }

    std::shared_ptr<Node> root_;
    std::map<const void*, std::unique_ptr<OpenKey>> handles_;
    std::uint64_t generation_ = 0;

    std::map<std::u16string, Deny> denied_;  // by folded path
    std::map<std::pair<std::u16string, std::u16string>, long> failing_sets_;
    std::map<std::pair<std::u16string, std::u16string>, long> failing_deletes_;
    std::map<std::pair<std::u16string, std::u16string>, std::vector<std::uint8_t>> resizes_;
};

}  // namespace tirzel::reg
