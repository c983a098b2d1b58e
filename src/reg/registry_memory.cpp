// The emulated HKEY_LOCAL_MACHINE: a tree of keys with case-insensitive, case-preserving names,
// values in creation order and subkeys sorted the way Windows enumerates them.
#include "reg/registry_memory.h"

#include <algorithm>
#include <iterator>
#include <cstring>
#include <functional>

#include "platform/utf16.h"

namespace tirzel::reg {

namespace {

// A range of units, both ends included, that share one distance to their capitals. With step 2
// only every second unit from `first` on is mapped: if `first` is 0x0101, then 0x0103 is folded
// and 0x0102 stays as it is.
struct FoldRun {
    char16_t first;
    char16_t last;
    int offset;  // to the capital
    int step;    // 1 or 2; 0 for a single unit
};

// The runs must be sorted by `first` and must not overlap, because fold_unit searches them by
// halves and looks at one candidate only.
constexpr FoldRun fold_runs[] = {
#include "fold_table.inc"
};

}  // namespace

char16_t fold_unit(char16_t unit) {
    // Names are nearly all ASCII, whose only run is a-z: skip the search, which dominated lookups.
    if (unit < 0x80) return unit >= u'a' && unit <= u'z' ? static_cast<char16_t>(unit - 32) : unit;
    // Finds the first run that starts after the unit; the run just before it is the only one that
    // can contain the unit.
    const auto* run = std::upper_bound(std::begin(fold_runs), std::end(fold_runs), unit,
                                       [](char16_t u, const FoldRun& r) { return u < r.first; });
    // The unit lies before every run, and stepping back from here would leave the table.
    if (run == std::begin(fold_runs)) return unit;
    --run;
    // The unit falls in the gap after the run, or on one of the units that a step of 2 passes
    // over.
    if (unit > run->last || (run->step == 2 && (unit - run->first) % 2 != 0)) return unit;
    return static_cast<char16_t>(unit + run->offset);
}

// Folds unit by unit, so the result is as long as the name. Sorting, lookup and hook keys all use
// this form, and must keep sharing it to agree on which names are equal.
std::u16string fold_name(std::u16string_view name) {
    std::u16string folded(name);
    std::transform(folded.begin(), folded.end(), folded.begin(), fold_unit);
    return folded;
}

namespace {

// Splits a key path at backslashes; repeated or trailing backslashes add no empty part, a
// leading one makes the path invalid (as for a relative open in Win32).
std::optional<std::vector<std::u16string>> split_path(std::u16string_view path) {
    // No value at all means an invalid path; an empty list of parts is valid and means the root.
    if (!path.empty() && path.front() == u'\\') return std::nullopt;
    std::vector<std::u16string> parts;
    std::size_t start = 0;
    // The `<=` lets an empty path or a trailing backslash run one harmless last round. For A\\B,
    // with two backslashes, `start` goes 0, 2, 3, 5: A is added, the empty part at 2 is skipped, B
    // is added, and 5 is past the size of 4.
    while (start <= path.size()) {
        std::size_t end = path.find(u'\\', start);
        if (end == std::u16string_view::npos) end = path.size();
        if (end > start) parts.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::u16string join_folded(const std::vector<std::u16string>& parts) {
    std::u16string joined;
    for (const std::u16string& part : parts) {
        if (!joined.empty()) joined += u'\\';
        joined += fold_name(part);
    }
    return joined;
}

std::u16string folded_path_of(std::string_view path) {
    const auto parts = split_path(utf8_to_utf16(path));
    return parts ? join_folded(*parts) : std::u16string{};
}

// Builds the key of the value hooks. It must have the same form as the pairs that query_value,
// set_value and delete_value make from a handle's folded_path and the folded name.
std::pair<std::u16string, std::u16string> value_id(std::string_view path, std::string_view name) {
    return {folded_path_of(path), fold_name(utf8_to_utf16(name))};
}

}  // namespace

// A key in the tree. Each node owns its subkeys through shared pointers, while `parent` is a plain
// pointer back and is followed only on nodes just reached from the current root.
struct MemoryRegistry::Node {
    std::u16string name;  // as first created
    std::u16string folded;
    std::vector<RawValue> values;                 // creation order
    std::vector<std::shared_ptr<Node>> subkeys;   // sorted by folded name
    Node* parent = nullptr;
    // Handle calls test this first, since a handle can outlive its key's place in the tree.
    bool is_deleted = false;

    // The pointer goes into `values` and is valid only until that vector grows or loses an
    // element.
    RawValue* find_value(std::u16string_view value_name) {
        const std::u16string key = fold_name(value_name);
        for (RawValue& v : values)
            if (fold_name(v.name) == key) return &v;
        return nullptr;
    }
    // Gives the subkey's place, or the place to insert it. The argument must already be folded, as
    // the list is sorted by folded names.
    std::vector<std::shared_ptr<Node>>::iterator lower_bound(const std::u16string& folded_name) {
        return std::lower_bound(subkeys.begin(), subkeys.end(), folded_name,
                                [](const std::shared_ptr<Node>& n, const std::u16string& f) {
                                    return n->folded < f;
                                });
    }
    Node* find_subkey(std::u16string_view subkey_name) {
        const std::u16string folded_name = fold_name(subkey_name);
        auto it = lower_bound(folded_name);
        // The search gives the first name that is not smaller, which may be a different one, so
        // equality is still tested.
        return it != subkeys.end() && (*it)->folded == folded_name ? it->get() : nullptr;
    }
    // The child must be in this list, as the result of the search is used without a test. The copy
    // made before the erase keeps the node alive for the caller.
    std::shared_ptr<Node> take_subkey(const Node* child) {
        auto it = std::find_if(subkeys.begin(), subkeys.end(),
                               [&](const std::shared_ptr<Node>& n) { return n.get() == child; });
        std::shared_ptr<Node> taken = *it;
        subkeys.erase(it);
        return taken;
    }
    // Marks the whole branch, so that handles on keys deep in a replaced tree fail as well.
    void mark_deleted() {
        is_deleted = true;
        for (const auto& child : subkeys) child->mark_deleted();
    }
};

struct MemoryRegistry::OpenKey {
    std::shared_ptr<Node> node;  // keeps a deleted key alive for its handles
    // Kept from opening time, so value hooks can be looked up without walking up the tree.
    std::u16string folded_path;
    // True only for handles from create_key; set_value and delete_value refuse the others with
    // error_access_denied.
    bool is_writable = false;
};

MemoryRegistry::MemoryRegistry() : root_(std::make_shared<Node>()) {}
// Defined here because destroying the handle map needs the full OpenKey type, which the header
// only declares.
MemoryRegistry::~MemoryRegistry() = default;

// ---- Lookup --------------------------------------------------------------------------------

MemoryRegistry::OpenKey* MemoryRegistry::find_handle(KeyHandle key) const {
    // The handle is used as a map key and not followed as a pointer, so a null or closed one that
    // is not in the map just gives nullptr.
    const auto it = handles_.find(key);
    return it == handles_.end() ? nullptr : it->second.get();
}

// Returns nullptr both for an invalid path and for a missing key; callers that must tell them
// apart call split_path first. An empty path gives the root.
MemoryRegistry::Node* MemoryRegistry::find_node(std::u16string_view path) const {
    const auto parts = split_path(path);
    if (!parts) return nullptr;
    Node* node = root_.get();
    for (const std::u16string& part : *parts) {
        node = node->find_subkey(part);
        if (!node) return nullptr;
    }
    return node;
}

// Walks down the path and creates what is missing, parents first. Keys that exist keep the case
// they were created with.
MemoryRegistry::Node* MemoryRegistry::make_path(std::u16string_view path) {
    const auto parts = split_path(path);
    if (!parts) return nullptr;
    Node* node = root_.get();
    for (const std::u16string& part : *parts) {
        if (Node* existing = node->find_subkey(part)) {
            node = existing;
            continue;
        }
        auto child = std::make_shared<Node>();
        child->name = part;
        child->folded = fold_name(part);
        child->parent = node;
        // Inserting at the lower bound keeps the list sorted. The vector holds its own shared
        // pointer, so `node` stays valid when `child` goes out of scope.
        node->subkeys.insert(node->lower_bound(child->folded), child);
        node = child.get();
        // Counted once per key created. A path that exists in full leaves the generation alone,
        // and FileRegistry relies on that to skip the save.
        changed();
    }
    return node;
}

std::optional<Deny> MemoryRegistry::denial(const std::u16string& folded_path) const {
    std::optional<Deny> found;
    // Several denials can cover one key, so all are looked at and Deny::all wins over Deny::write.
    // The test for a backslash stops a denial of SOFTWARE\FOO from catching SOFTWARE\FOOBAR, where
    // the next unit is B.
    for (const auto& [denied_path, what] : denied_) {
        const bool is_beneath =
            folded_path.starts_with(denied_path) &&
            (folded_path.size() == denied_path.size() || folded_path[denied_path.size()] == u'\\');
        if (is_beneath && (!found || what == Deny::all)) found = what;
    }
    return found;
}

// ---- Keys ----------------------------------------------------------------------------------

long MemoryRegistry::open(std::u16string_view path, bool create, bool writable, KeyHandle& out) {
    const auto parts = split_path(path);
    if (!parts) return error_bad_pathname;
    std::u16string folded_path = join_folded(*parts);
    const std::optional<Deny> denied = denial(folded_path);
    // Tested before make_path, so a refused create leaves no half-made path behind. Deny::write
    // still lets open_key through.
    if (denied && (create || *denied == Deny::all)) return error_access_denied;

    Node* node = create ? make_path(path) : find_node(path);
    // Only a plain open can end here: the path was found valid above, so make_path does return a
    // node.
    if (!node) return error_file_not_found;
    // The handle needs shared ownership, but the lookup gives a plain pointer. Folded names are
    // unique among siblings, so the lower bound in the parent's list is this very node.
    std::shared_ptr<Node> owner = node->parent ? *node->parent->lower_bound(node->folded) : root_;

    auto handle = std::make_unique<OpenKey>(OpenKey{std::move(owner), std::move(folded_path), writable});
    // The address of the OpenKey is the handle. It is read before the move below and stays the
    // same, as the map stores only the pointer.
    out = handle.get();
    handles_.emplace(out, std::move(handle));
    return error_success;
}

long MemoryRegistry::open_key(std::u16string_view path, KeyHandle& out) {
    return open(path, false, false, out);
}

// Opens the key if it exists and makes it if not; either way the handle can write.
long MemoryRegistry::create_key(std::u16string_view path, KeyHandle& out) {
    return open(path, true, true, out);
}

long MemoryRegistry::delete_key(std::u16string_view path) {
    const auto parts = split_path(path);
    if (!parts) return error_bad_pathname;
    if (parts->empty()) return error_access_denied;  // the root itself
    Node* node = find_node(path);
    if (!node) return error_file_not_found;
    // Either kind of denial blocks a delete. A missing key is reported first, as
    // error_file_not_found.
    if (denial(join_folded(*parts))) return error_access_denied;
    // Only a key without subkeys can go; a caller that removes a branch has to start at its
    // deepest keys.
    if (!node->subkeys.empty()) return error_access_denied;
    // The shared pointer returned by take_subkey keeps the node alive while it is marked. After
    // that it lives on only if handles hold it.
    node->parent->take_subkey(node)->mark_deleted();
    changed();
    return error_success;
}

// An unknown handle is ignored. Closing the last handle of a deleted key also frees its node.
void MemoryRegistry::close_key(KeyHandle key) { handles_.erase(key); }

// ---- Values --------------------------------------------------------------------------------

long MemoryRegistry::query_value(KeyHandle key, std::u16string_view name, std::uint32_t& type,
                                 std::uint8_t* data, std::uint32_t& size) {
    OpenKey* open_key = find_handle(key);
    if (!open_key) return error_invalid_handle;
    if (open_key->node->is_deleted) return error_key_deleted;
    RawValue* value = open_key->node->find_value(name);
    if (!value) return error_file_not_found;

    const auto needed = static_cast<std::uint32_t>(value->bytes.size());
    type = value->type;
    // No buffer means the caller asks for the size only.
    if (!data) {
        size = needed;
        // The size reported is the one before the swap. If a value of 4 bytes has a hook with 10,
        // this call answers 4, and a read with a 4-byte buffer then gets error_more_data and the
        // size 10.
        const auto hook = resizes_.find({open_key->folded_path, fold_name(name)});
        if (hook != resizes_.end()) {
            value->bytes = std::move(hook->second);
            // Erased once used, so a caller that asks again after error_more_data sees a stable
            // value.
            resizes_.erase(hook);
            changed();
        }
        return error_success;
    }
    // The buffer is left alone, but `type` and the needed size are already set, so the caller can
    // retry with enough room.
    if (size < needed) {
        size = needed;
        return error_more_data;
    }
    // An empty vector may give a null pointer, which memcpy must not be passed even for zero
    // bytes.
    if (needed > 0) std::memcpy(data, value->bytes.data(), needed);
    size = needed;
    return error_success;
}

long MemoryRegistry::set_value(KeyHandle key, std::u16string_view name, std::uint32_t type,
                               const std::uint8_t* data, std::uint32_t size) {
    OpenKey* open_key = find_handle(key);
    if (!open_key) return error_invalid_handle;
    if (open_key->node->is_deleted) return error_key_deleted;
    if (!open_key->is_writable) return error_access_denied;
    // Looked up after the handle checks and before any change, so a forced failure leaves the tree
    // and its generation as they were. Any status found here ends the call, so even error_success
    // would skip the write.
    const auto hook = failing_sets_.find({open_key->folded_path, fold_name(name)});
    if (hook != failing_sets_.end()) return hook->second;

    // Null data stores an empty value, whatever `size` says.
    std::vector<std::uint8_t> bytes(data, data + (data ? size : 0));
    if (RawValue* existing = open_key->node->find_value(name)) {
        // Only type and bytes are replaced: the value keeps its place in the order and the
        // spelling of its name.
        existing->type = type;
        existing->bytes = std::move(bytes);
    } else {
        open_key->node->values.push_back(RawValue{std::u16string(name), type, std::move(bytes)});
    }
    changed();
    return error_success;
}

long MemoryRegistry::delete_value(KeyHandle key, std::u16string_view name) {
    OpenKey* open_key = find_handle(key);
    if (!open_key) return error_invalid_handle;
    if (open_key->node->is_deleted) return error_key_deleted;
    if (!open_key->is_writable) return error_access_denied;
    const auto hook = failing_deletes_.find({open_key->folded_path, fold_name(name)});
    if (hook != failing_deletes_.end()) return hook->second;

    std::vector<RawValue>& values = open_key->node->values;
    const RawValue* value = open_key->node->find_value(name);
    if (!value) return error_file_not_found;
    // The distance from the first element is the index: a value at &values[2] gives 2. Later
    // values move down by one and keep their order.
    values.erase(values.begin() + (value - values.data()));
    changed();
    return error_success;
}

// ---- Enumeration ---------------------------------------------------------------------------

namespace {

// Copies a name with its NUL when it fits in `count` units, as RegEnum*W do.
long copy_name(std::u16string_view source, char16_t* name, std::uint32_t& count) {
    // The `>=` leaves room for the NUL: "Run" has 3 units and needs a count of 4. On success
    // `count` becomes 3, without the NUL; on failure it is unchanged.
    if (source.size() >= count) return error_more_data;
    std::copy(source.begin(), source.end(), name);
    name[source.size()] = u'\0';
    count = static_cast<std::uint32_t>(source.size());
    return error_success;
}

}  // namespace

long MemoryRegistry::enum_value(KeyHandle key, std::uint32_t index, char16_t* name,
                                std::uint32_t& count) {
    OpenKey* open_key = find_handle(key);
    if (!open_key) return error_invalid_handle;
    if (open_key->node->is_deleted) return error_key_deleted;
    const std::vector<RawValue>& values = open_key->node->values;
    // The index counts in creation order at the time of the call, so deleting value 0 moves the
    // next one to index 0.
    if (index >= values.size()) return error_no_more_items;
    return copy_name(values[index].name, name, count);
}

long MemoryRegistry::enum_key(KeyHandle key, std::uint32_t index, char16_t* name,
                              std::uint32_t& count) {
    OpenKey* open_key = find_handle(key);
    if (!open_key) return error_invalid_handle;
    if (open_key->node->is_deleted) return error_key_deleted;
    const auto& subkeys = open_key->node->subkeys;
    // Subkeys are counted in folded order, so a key created between two calls can shift the ones
    // after it.
    if (index >= subkeys.size()) return error_no_more_items;
    return copy_name(subkeys[index]->name, name, count);
}

// ---- Direct access -------------------------------------------------------------------------

void MemoryRegistry::create_path(std::u16string_view path) { make_path(path); }

// Writes without a handle, so neither denials nor failing hooks apply. That lets restore rebuild
// any tree while hooks are set.
void MemoryRegistry::set_raw(std::u16string_view path, std::u16string_view name,
                             std::uint32_t type, std::vector<std::uint8_t> bytes) {
    Node* node = make_path(path);
    // A path with a leading backslash is invalid, and the call then does nothing.
    if (!node) return;
    if (RawValue* existing = node->find_value(name)) {
        existing->type = type;
        existing->bytes = std::move(bytes);
    } else {
        node->values.push_back(RawValue{std::u16string(name), type, std::move(bytes)});
    }
    changed();
}

void MemoryRegistry::set_raw(std::string_view path, std::string_view name, std::uint32_t type,
                             std::vector<std::uint8_t> bytes) {
    set_raw(utf8_to_utf16(path), utf8_to_utf16(name), type, std::move(bytes));
}

// Returns a copy, which later changes of the tree do not affect. A missing key and a missing value
// both give nullopt.
std::optional<RawValue> MemoryRegistry::get_raw(std::string_view path,
                                                std::string_view name) const {
    Node* node = find_node(utf8_to_utf16(path));
    if (!node) return std::nullopt;
    const RawValue* value = node->find_value(utf8_to_utf16(name));
    return value ? std::optional<RawValue>(*value) : std::nullopt;
}

bool MemoryRegistry::key_exists(std::string_view path) const {
    return find_node(utf8_to_utf16(path)) != nullptr;
}

Snapshot MemoryRegistry::snapshot() const {
    Snapshot records;
    // A std::function has a name the lambda can call, which it needs to visit the subkeys in turn.
    // Each key is recorded before its subkeys.
    std::function<void(const Node&, const std::u16string&)> visit =
        [&](const Node& node, const std::u16string& path) {
            records.push_back(KeyRecord{path, node.values});
            for (const auto& child : node.subkeys)
                visit(*child, path.empty() ? child->name : path + u'\\' + child->name);
        };
    visit(*root_, u"");
    return records;
}

void MemoryRegistry::restore(const Snapshot& snapshot) {
    // Must run while root_ still points to the old tree: handles keep their nodes alive, and this
    // mark is what makes them fail.
    root_->mark_deleted();
    root_ = std::make_shared<Node>();
    for (const KeyRecord& record : snapshot) {
        // Needed for keys without values, which the loop below would never create.
        make_path(record.path);
        for (const RawValue& value : record.values)
            set_raw(record.path, value.name, value.type, value.bytes);
    }
    // Counts even when the snapshot is empty or equal to the old tree. Hooks stay set, and old
    // handles stay in the map until they are closed.
    changed();
}

// ---- Hooks ---------------------------------------------------------------------------------

void MemoryRegistry::deny_access(std::string_view path, Deny what) {
    // A second call for the same key replaces the first. The key need not exist yet, since only
    // the path text is compared.
    denied_[folded_path_of(path)] = what;
}

void MemoryRegistry::fail_set_value(std::string_view path, std::string_view name, long status) {
    failing_sets_[value_id(path, name)] = status;
}

void MemoryRegistry::fail_delete_value(std::string_view path, std::string_view name,
                                       long status) {
    failing_deletes_[value_id(path, name)] = status;
}

void MemoryRegistry::resize_after_size_query(std::string_view path, std::string_view name,
                                             std::vector<std::uint8_t> bytes) {
    // Holds the new bytes until query_value moves them into the value; setting it again before
    // then replaces them.
    resizes_[value_id(path, name)] = std::move(bytes);
}

// Leaves the tree and open handles alone, so bytes already swapped in by a size query remain.
void MemoryRegistry::clear_hooks() {
    denied_.clear();
    failing_sets_.clear();
    failing_deletes_.clear();
    resizes_.clear();
}

// ---- Description ---------------------------------------------------------------------------

std::string describe(const Snapshot& snapshot) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    for (const KeyRecord& record : snapshot) {
        text += "[" + utf16_to_utf8(record.path) + "]\n";
        for (const RawValue& value : record.values) {
            // A four-byte value holding 4 reads: "Start" type 4: 04 00 00 00. An empty value ends
            // at the colon.
            text += "  \"" + utf16_to_utf8(value.name) + "\" type " + std::to_string(value.type) + ":";
            for (std::uint8_t byte : value.bytes) {
                text += ' ';
                text += hex[byte >> 4];
                text += hex[byte & 15];
            }
            text += '\n';
        }
    }
    return text;
}

}  // namespace tirzel::reg
