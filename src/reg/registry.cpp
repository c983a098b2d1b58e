// The five registry operations of the policy engine, over the raw seam: bytes are decoded and
// messages worded here once, for every backend.
#include "reg/registry.h"

#include <algorithm>

#include "platform/utf16.h"

namespace tirzel {

namespace {

using reg::KeyHandle;
using reg::RegistryApi;

// Reads, writes, lists and prunes registry data through RegistryApi, converting UTF-8 paths and
// names to UTF-16 on the way in. Raw bytes become a RegValue in decode_reg_value and turn back
// into bytes in encode. Listing walks the names under one open key and reads each value through
// read_value, which opens the key again. Reads report a failure as Missing; write_value reports
// one as a Failure with a message.
constexpr std::uint32_t value_name_units = 16384;
// Windows limits key names to 255 characters, so entries fit; one that did not would return an
// error and end the listing early.
constexpr std::uint32_t key_name_units = 512;

// An open key of the seam, closed on every path out of the scope that opened it.
class OpenedKey {
public:
    explicit OpenedKey(RegistryApi& api) : api_(api) {}
    ~OpenedKey() {
        // Only a handle from a successful call is closed; after a failure handle_ is not a key to
        // release.
        if (is_open_) api_.close_key(handle_);
    }
    OpenedKey(const OpenedKey&) = delete;
    OpenedKey& operator=(const OpenedKey&) = delete;

    // Call open or create once per object: a second success would overwrite handle_ and leave the
    // first key unclosed.
    bool open(std::string_view path) { return track(api_.open_key(utf8_to_utf16(path), handle_)); }
    bool create(std::string_view path) { return track(api_.create_key(utf8_to_utf16(path), handle_)); }
    KeyHandle get() const { return handle_; }

private:
    bool track(long status) {
        is_open_ = status == reg::error_success;
        return is_open_;
    }

    RegistryApi& api_;
    KeyHandle handle_ = nullptr;
    bool is_open_ = false;
};

// "{verb}{path}\{name} (error {status})", the status as the unsigned 32-bit Win32 code.
std::string value_message(std::string_view verb, std::string_view path, std::string_view name,
                          long status) {
    return std::string(verb) + std::string(path) + "\\" + std::string(name) + " (error " +
           std::to_string(static_cast<std::uint32_t>(status)) + ")";
}

std::u16string units_le(std::span<const std::uint8_t> data) {
    // An odd last byte is dropped: five bytes give two units.
    std::u16string units(data.size() / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    return units;
}

struct Encoded {
    std::uint32_t type;
    std::vector<std::uint8_t> bytes;
};

// Must not be given Missing, for which std::get would throw; write_value handles that case before
// it calls this.
Encoded encode(const RegValue& value) {
    if (const auto* dword = std::get_if<Dword>(&value)) {
        const std::uint32_t v = dword->value;
        // Least significant byte first: 0x12345678 is stored as 78 56 34 12.
        return {reg::reg_dword, {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16),
                                 std::uint8_t(v >> 24)}};
    }
    if (const auto* str = std::get_if<Str>(&value)) {
        std::u16string units = utf8_to_utf16(str->text);
        // The terminator is part of the stored data and of its size: "hi" becomes six bytes.
        units.push_back(u'\0');
        std::vector<std::uint8_t> bytes;
        bytes.reserve(units.size() * 2);
        for (char16_t unit : units) {
            bytes.push_back(std::uint8_t(unit));
            bytes.push_back(std::uint8_t(unit >> 8));
        }
        return {reg::reg_sz, std::move(bytes)};
    }
    return {reg::reg_binary, std::get<Bin>(value).bytes};
}

// Calls `on_name` for each name that `enum_fn` gives, index 0 upwards, while the key is open;
// the first non-zero status ends the enumeration.
template <class EnumFn, class OnName>
void enumerate_names(RegistryApi& api, std::string_view path, std::uint32_t buffer_units,
                     EnumFn enum_fn, OnName on_name) {
    OpenedKey key(api);
    // A key that cannot be opened yields no names, just like an empty one.
    if (!key.open(path)) return;
    for (std::uint32_t index = 0;; ++index) {
        std::u16string buffer(buffer_units, u'\0');
        // count goes in as the capacity and comes back as the name's length, so it has to be reset
        // for every entry.
        std::uint32_t count = buffer_units;
        if ((api.*enum_fn)(key.get(), index, buffer.data(), count) != reg::error_success) return;
        buffer.resize(std::min(count, buffer_units));
        // on_name must not add or delete entries under this key, because the index moves on by one
        // regardless and names could be skipped.
        on_name(utf16_to_utf8(buffer));
    }
}

}  // namespace

RegValue decode_reg_value(std::uint32_t type, std::span<const std::uint8_t> data) {
    if (type == reg::reg_sz || type == reg::reg_expand_sz) {
        std::u16string units = units_le(data);
        // Text ends at the first NUL. Without one, find returns npos and min keeps the full
        // length.
        units.resize(std::min(units.find(u'\0'), units.size()));
        return Str{utf16_to_utf8(units)};
    }
    if (type == reg::reg_dword && data.size() >= 4) {
        return Dword{std::uint32_t(data[0]) | std::uint32_t(data[1]) << 8 |
                     std::uint32_t(data[2]) << 16 | std::uint32_t(data[3]) << 24};
    }
    // A REG_DWORD shorter than four bytes also ends up here, with its bytes intact.
    return Bin{{data.begin(), data.end()}};
}

RegValue Registry::read_value(std::string_view path, std::string_view name) const {
    OpenedKey key(api_);
    if (!key.open(path)) return Missing{};
    const std::u16string name16 = utf8_to_utf16(name);

    std::uint32_t type = reg::reg_none;
    std::uint32_t size = 0;
    // The null data pointer asks for the size alone, which then sets the buffer for the second
    // query.
    if (api_.query_value(key.get(), name16, type, nullptr, size) != reg::error_success)
        return Missing{};
    std::vector<std::uint8_t> data(size, 0);
    std::uint32_t count = size;
    if (api_.query_value(key.get(), name16, type, data.data(), count) != reg::error_success)
        return Missing{};
    // count may be smaller than the buffer if the value shrank between the two queries. The min
    // keeps the span inside the buffer, also for a size of 0, where data() may be null and the
    // second query again returns only a size.
    return decode_reg_value(type, std::span(data).first(std::min<std::size_t>(count, data.size())));
}

Status Registry::write_value(std::string_view path, std::string_view name,
                             const RegValue& value) const {
    OpenedKey key(api_);
    // create_key asks for write access and open_key only for reading, so deleting a value goes
    // through create as well.
    const bool is_open = key.create(path);
    const std::u16string name16 = utf8_to_utf16(name);

    if (is_missing(value)) {
        if (!is_open) return {};
        const long status = api_.delete_value(key.get(), name16);
        // A value that is already absent counts as deleted, so repeating the call succeeds.
        if (status == reg::error_success || status == reg::error_file_not_found) return {};
        return Failure{value_message("could not delete ", path, name, status)};
    }
    if (!is_open) return Failure{"could not open " + std::string(path) + " (run as administrator?)"};

    const Encoded data = encode(value);
    const long status = api_.set_value(key.get(), name16, data.type, data.bytes.data(),
                                       static_cast<std::uint32_t>(data.bytes.size()));
    if (status == reg::error_success) return {};
    return Failure{value_message("could not write ", path, name, status)};
}

std::vector<std::pair<std::string, RegValue>> Registry::list_values(std::string_view path) const {
    std::vector<std::pair<std::string, RegValue>> values;
    enumerate_names(api_, path, value_name_units, &RegistryApi::enum_value, [&](std::string name) {
        // Read before the name is moved into the list. A value that disappears after being
        // enumerated is listed as Missing.
        RegValue value = read_value(path, name);
        values.emplace_back(std::move(name), std::move(value));
    });
    return values;
}

std::vector<std::string> Registry::list_subkeys(std::string_view path) const {
    std::vector<std::string> names;
    enumerate_names(api_, path, key_name_units, &RegistryApi::enum_key,
                    [&](std::string name) { names.push_back(std::move(name)); });
    return names;
}

// Order matters: list children before parents, as in A\B and then A, so that A is already empty
// when its turn comes. A failed delete is ignored and the remaining paths are still tried.
void Registry::remove_empty_keys(std::span<const std::string_view> paths) const {
    for (const std::string_view path : paths) {
        {
            OpenedKey key(api_);
            // An absent key would look empty to the listings below, so existence is tested first.
            // The inner scope closes the handle before the key is deleted.
            if (!key.open(path)) continue;
        }
        if (!list_values(path).empty() || !list_subkeys(path).empty()) continue;
        (void)api_.delete_key(utf8_to_utf16(path));
    }
}

}  // namespace tirzel
