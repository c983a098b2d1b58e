// The emulated HKEY_LOCAL_MACHINE stored as JSON: every key (empty ones too) with its values,
// each value's type as a number and its bytes as hex, so nothing is lost on the way.
#include "reg/registry_file.h"

#include <filesystem>
#include <nlohmann/json.hpp>

#include "platform/platform.h"
#include "platform/utf16.h"

namespace tirzel::reg {

namespace {

using nlohmann::json;

// ---- Writing -------------------------------------------------------------------------------

json text_to_json(const std::u16string& units) {
    // A name goes out as a JSON string only if it can be turned into UTF-8 without loss, because
    // `dump` throws on a string that is not valid UTF-8.
    if (is_valid_utf16(units)) return utf16_to_utf8(units);
    // A lone surrogate takes this way: the single unit 0xD800 is stored as [55296], and
    // text_from_json rebuilds it exactly.
    json list = json::array();
    for (char16_t unit : units) list.push_back(static_cast<unsigned>(unit));
    return list;
}

// Writes two lower-case digits per byte, high half first: 0x2F gives "2f". No bytes give an empty
// string, which from_hex reads back as no bytes.
std::string to_hex(const std::vector<std::uint8_t>& bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (std::uint8_t byte : bytes) {
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return hex;
}

// ---- Reading -------------------------------------------------------------------------------

std::optional<std::u16string> text_from_json(const json& node) {
    // Takes both forms that text_to_json writes. Anything else gives nullopt, which the callers
    // pass up until the whole file is refused.
    if (node.is_string()) return utf8_to_utf16(node.get_ref<const std::string&>());
    if (!node.is_array()) return std::nullopt;
    std::u16string units;
    for (const json& unit : node) {
        // The range test comes before the narrowing cast, so 65536 is refused instead of wrapping
        // to 0. Negative numbers and fractions fail the type test.
        if (!unit.is_number_unsigned() || unit.get<std::uint64_t>() > 0xFFFF) return std::nullopt;
        units.push_back(static_cast<char16_t>(unit.get<std::uint64_t>()));
    }
    return units;
}

// Returns 0 to 15, or -1 for any other character. Capitals are accepted too, although to_hex
// writes only small letters.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::vector<std::uint8_t>> from_hex(const json& node) {
    if (!node.is_string()) return std::nullopt;
    const std::string& hex = node.get_ref<const std::string&>();
    // An odd length would leave a lone digit at the end and make the loop read hex[i + 1] past the
    // last one.
    if (hex.size() % 2 != 0) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = hex_digit(hex[i]);
        const int low = hex_digit(hex[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        // For "2f" this is 2 * 16 + 15 = 47. Both digits are known to be 0 to 15 here, so the
        // result fits a byte.
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return bytes;
}

std::optional<RawValue> value_from_json(const json& node) {
    // These tests must come first: the `[]` lookups below are on a const object, where a missing
    // member is undefined behaviour rather than an error.
    if (!node.is_object() || !node.contains("name") || !node.contains("type") ||
        !node.contains("data"))
        return std::nullopt;
    const json& type = node["type"];
    // The type is kept as 32 bits, so a larger number is refused here rather than cut short by the
    // cast below.
    if (!type.is_number_unsigned() || type.get<std::uint64_t>() > 0xFFFFFFFF) return std::nullopt;
    std::optional<std::u16string> name = text_from_json(node["name"]);
    std::optional<std::vector<std::uint8_t>> bytes = from_hex(node["data"]);
    if (!name || !bytes) return std::nullopt;
    return RawValue{std::move(*name), static_cast<std::uint32_t>(type.get<std::uint64_t>()),
                    std::move(*bytes)};
}

// Reads one key with its values in file order, which becomes their creation order in the tree. An
// empty "values" list is valid and gives a key without values.
std::optional<KeyRecord> key_from_json(const json& node) {
    if (!node.is_object() || !node.contains("path") || !node.contains("values") ||
        !node["values"].is_array())
        return std::nullopt;
    std::optional<std::u16string> path = text_from_json(node["path"]);
    if (!path) return std::nullopt;
    KeyRecord record{std::move(*path), {}};
    for (const json& value : node["values"]) {
        std::optional<RawValue> raw = value_from_json(value);
        // One bad value rejects the key, and with it the whole file, so a damaged file is never
        // loaded in part and then saved over.
        if (!raw) return std::nullopt;
        record.values.push_back(std::move(*raw));
    }
    return record;
}

// A free name beside `path` for an unreadable file, so no earlier one is overwritten.
std::string aside_name(const std::string& path) {
    const std::string base = path + ".unreadable-" + std::to_string(platform::unix_time_seconds());
    std::string name = base;
    // The first try has no counter; if that name is taken, "-2" is added to the base, then "-3",
    // until a name is free. Two failures within the same second therefore get different names.
    for (int n = 2; platform::path_exists(name); ++n) name = base + "-" + std::to_string(n);
    return name;
}

}  // namespace

// Keeps the snapshot's order of keys and values. The root is written like any other key, with an
// empty path, so its own values are kept as well.
std::string registry_to_json(const Snapshot& snapshot) {
    json keys = json::array();
    for (const KeyRecord& record : snapshot) {
        json values = json::array();
        for (const RawValue& value : record.values)
            values.push_back({{"name", text_to_json(value.name)}, {"type", value.type},
                              {"data", to_hex(value.bytes)}});
        // A braced list of pairs that each start with a string becomes a JSON object, so this adds
        // one object with the members "path" and "values".
        keys.push_back({{"path", text_to_json(record.path)}, {"values", std::move(values)}});
    }
    return json{{"keys", std::move(keys)}}.dump(2);
}

// Turns every kind of bad input into a Failure with a short reason. An empty "keys" list is valid
// and gives an empty snapshot, from which restore builds a bare root.
Result<Snapshot> registry_from_json(std::string_view text) {
    json document;
    try {
        // `parse` reports bad text by throwing; the catch turns that into a Failure, so the caller
        // has one way to handle errors.
        document = json::parse(text);
    } catch (const json::exception& e) {
        return Failure{std::string("not valid JSON: ") + e.what()};
    }
    if (!document.is_object() || !document.contains("keys") || !document["keys"].is_array())
        return Failure{"no list of keys"};
    Snapshot snapshot;
    for (const json& key : document["keys"]) {
        std::optional<KeyRecord> record = key_from_json(key);
        if (!record) return Failure{"a key or value of unknown form"};
        snapshot.push_back(std::move(*record));
    }
    return snapshot;
}

std::unique_ptr<FileRegistry> FileRegistry::open(std::string path) {
    // The constructor is private, so std::make_unique cannot reach it and `new` is used here.
    std::unique_ptr<FileRegistry> registry(new FileRegistry(std::move(path)));
    const std::string& file = registry->path_;
    const std::string folder = std::filesystem::path(file).parent_path().string();
    // A bare file name has no parent folder, so there is nothing to create. The result is ignored:
    // if the folder is still missing, the first save fails and persist reports that.
    if (!folder.empty()) (void)platform::create_dirs(folder);
    // Nothing is written for a missing file; it appears with the first change that is saved.
    if (!platform::path_exists(file)) return registry;

    const Result<std::string> text = platform::read_file(file);
    // A failed read and a failed parse end in the same Result, so both lead to the moving aside
    // below.
    Result<Snapshot> loaded = text.ok() ? registry_from_json(text.value) : Result<Snapshot>(Failure{text.error});
    if (loaded.ok()) {
        // restore raises the generation, but persist compares it only around its own call, so
        // loading does not cause a save.
        registry->memory_.restore(loaded.value);
        return registry;
    }
    const std::string aside = aside_name(file);
    // On success the old path is free for a new file. On failure the unreadable file is still
    // there, and can_save_ makes persist undo each change instead of replacing it.
    if (platform::rename_replace(file, aside).ok())
        registry->moved_aside_to_ = aside;
    else
        registry->can_save_ = false;
    return registry;
}

// Runs one call on the tree; when it changed the tree, writes the file. A change that cannot be
// written is undone and reported, so the file and what callers were told never disagree.
template <class Change>
long FileRegistry::persist(Change change) {
    // Both must be taken before the change runs: the generation to notice a change, the snapshot
    // to undo it.
    const std::uint64_t generation = memory_.generation();
    Snapshot before = memory_.snapshot();
    const long status = change();
    // The generation decides, not the status: create_key on a key that already exists succeeds
    // without changing anything, and needs no write.
    if (memory_.generation() == generation) return status;
    if (can_save_ && platform::write_file_atomic(path_, registry_to_json(memory_.snapshot())).ok())
        return status;
    // This rebuilds the tree from new nodes, so every handle open at this moment answers
    // error_key_deleted from now on, even one on a key the change did not touch. Callers must open
    // their keys again.
    memory_.restore(before);
    return error_registry_io_failed;
}

long FileRegistry::open_key(std::u16string_view path, KeyHandle& out) {
    return memory_.open_key(path, out);
}

long FileRegistry::create_key(std::u16string_view path, KeyHandle& out) {
    // A local handle keeps `out` untouched unless the key was both made and stored.
    KeyHandle created = nullptr;
    const long status = persist([&] { return memory_.create_key(path, created); });
    if (status == error_success) {
        out = created;
    } else if (created) {
        memory_.close_key(created);  // made, then undone because it could not be stored
    }
    return status;
}

long FileRegistry::query_value(KeyHandle key, std::u16string_view name, std::uint32_t& type,
                               std::uint8_t* data, std::uint32_t& size) {
    return memory_.query_value(key, name, type, data, size);
}

long FileRegistry::set_value(KeyHandle key, std::u16string_view name, std::uint32_t type,
                             const std::uint8_t* data, std::uint32_t size) {
    return persist([&] { return memory_.set_value(key, name, type, data, size); });
}

long FileRegistry::delete_value(KeyHandle key, std::u16string_view name) {
    return persist([&] { return memory_.delete_value(key, name); });
}

long FileRegistry::enum_value(KeyHandle key, std::uint32_t index, char16_t* name,
                              std::uint32_t& count) {
    return memory_.enum_value(key, index, name, count);
}

long FileRegistry::enum_key(KeyHandle key, std::uint32_t index, char16_t* name,
                            std::uint32_t& count) {
    return memory_.enum_key(key, index, name, count);
}

long FileRegistry::delete_key(std::u16string_view path) {
    return persist([&] { return memory_.delete_key(path); });
}

void FileRegistry::close_key(KeyHandle key) { memory_.close_key(key); }

// The caller owns the result and sees it only through the RegistryApi interface.
std::unique_ptr<RegistryApi> open_file_registry(std::string path) {
    return FileRegistry::open(std::move(path));
}

}  // namespace tirzel::reg
