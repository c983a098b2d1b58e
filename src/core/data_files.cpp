// The data folder and its three JSON files: nlohmann writes the exact pretty-printed form, the
// strict reader checks every rule of the files on the way back in.
#include "core/data_files.h"

#include <array>
#include <charconv>
#include <nlohmann/json.hpp>
#include <utility>

#include "json/json_reader.h"
#include "platform/data_folder.h"
#include "platform/platform.h"

namespace tirzel {
namespace {

using Json = nlohmann::json;
using json::Kind;
using json::Reader;

constexpr std::string_view backup_file = "backup.json";
constexpr std::string_view first_scan_file = "first_scan.json";
constexpr std::string_view settings_file = "settings.json";

std::string data_folder_path() {
    const std::string parent = platform::env_var("ProgramData").value_or(platform::program_data_fallback());
    return platform::join_path(parent, "Tirzel");
}

// A file of a folder that could not be made safe is never touched: readers see it as absent,
// writers fail with the folder's failure.
Result<std::string> data_file(std::string_view name) {
    const Result<std::string> folder = data_dir();
    if (!folder.ok()) return Failure{folder.error};
    return platform::join_path(folder.value, name);
}

// Two-space indentation, minimal escaping, UTF-8 as is, no final line break. Text that is not
// valid UTF-8 is written with U+FFFD rather than failing the whole file.
std::string dump(const Json& value) { return value.dump(2, ' ', false, Json::error_handler_t::replace); }

// Externally tagged: {"Dword": 1}, {"Str": "text"}, {"Bin": [1, 2]} or the plain "Missing".
Json reg_value_json(const RegValue& value) {
    Json tagged = Json::object();
    if (const auto* dword = std::get_if<Dword>(&value)) {
        tagged["Dword"] = dword->value;
    } else if (const auto* str = std::get_if<Str>(&value)) {
        tagged["Str"] = str->text;
    } else if (const auto* bin = std::get_if<Bin>(&value)) {
        Json bytes = Json::array();
        for (const std::uint8_t byte : bin->bytes) bytes.push_back(byte);
        tagged["Bin"] = std::move(bytes);
    } else {
        return "Missing";
    }
    return tagged;
}

// The members of a record type: in an object each exactly once in any order, other names
// skipped whatever they hold; or an array of exactly the member values in declared order.
template <std::size_t N, class ReadMember>
bool read_record(Reader& reader, const std::array<std::string_view, N>& names, ReadMember read_member) {
    if (reader.peek() == Kind::array) {
        if (!reader.begin_array()) return false;
        for (std::size_t i = 0; i < N; ++i) {
            if (!reader.next_element() || !read_member(i)) return false;
        }
        return !reader.next_element() && reader.ok();
    }
    std::array<bool, N> seen{};
    std::string name;
    if (!reader.begin_object()) return false;
    while (reader.next_member(name)) {
        std::size_t i = 0;
        while (i < N && names[i] != name) ++i;
        if (i == N) {
            if (!reader.skip()) return false;
            continue;
        }
        if (seen[i] || !read_member(i)) return false;
        seen[i] = true;
    }
    if (!reader.ok()) return false;
    for (const bool was_seen : seen) {
        if (!was_seen) return false;
    }
    return true;
}

// An integer written without sign, fraction or exponent, up to `max`.
bool read_unsigned(Reader& reader, std::uint32_t max, std::uint32_t& value) {
    json::Number number;
    if (!reader.read_number(number)) return false;
    if (!number.is_integer || number.text.front() == '-') return false;
    const char* last = number.text.data() + number.text.size();
    const auto [end, ec] = std::from_chars(number.text.data(), last, value);
    return ec == std::errc{} && end == last && value <= max;
}

bool read_bytes(Reader& reader, std::vector<std::uint8_t>& bytes) {
    if (!reader.begin_array()) return false;
    while (reader.next_element()) {
        std::uint32_t byte = 0;
        if (!read_unsigned(reader, 0xFF, byte)) return false;
        bytes.push_back(static_cast<std::uint8_t>(byte));
    }
    return reader.ok();
}

bool read_tagged_value(Reader& reader, std::string_view tag, RegValue& value) {
    if (tag == "Dword") {
        Dword dword;
        if (!read_unsigned(reader, 0xFFFFFFFF, dword.value)) return false;
        value = dword;
    } else if (tag == "Str") {
        Str str;
        if (!reader.read_string(str.text)) return false;
        value = std::move(str);
    } else if (tag == "Bin") {
        Bin bin;
        if (!read_bytes(reader, bin.bytes)) return false;
        value = std::move(bin);
    } else if (tag == "Missing") {
        if (!reader.read_null()) return false;
        value = Missing{};
    } else {
        return false;
    }
    return true;
}

bool read_reg_value(Reader& reader, RegValue& value) {
    if (reader.peek() == Kind::string) {
        std::string name;
        if (!reader.read_string(name) || name != "Missing") return false;
        value = Missing{};
        return true;
    }
    std::string tag;
    if (!reader.begin_object() || !reader.next_member(tag)) return false;
    if (!read_tagged_value(reader, tag, value)) return false;
    return !reader.next_member(tag) && reader.ok();  // exactly one member
}

bool read_orig(Reader& reader, BackupMap& orig) {
    std::string key;
    if (!reader.begin_object()) return false;
    while (reader.next_member(key)) {
        RegValue value;
        if (!read_reg_value(reader, value)) return false;
        orig.insert_or_assign(key, std::move(value));  // a later record of a name wins
    }
    return reader.ok();
}

bool read_ids(Reader& reader, std::vector<std::string>& ids) {
    if (!reader.begin_array()) return false;
    while (reader.next_element()) {
        if (!reader.read_string(ids.emplace_back())) return false;
    }
    return reader.ok();
}

std::optional<std::string> read_data_file(std::string_view name) {
    const Result<std::string> path = data_file(name);
    if (!path.ok()) return std::nullopt;
    Result<std::string> bytes = platform::read_file(path.value);
    if (!bytes.ok()) return std::nullopt;
    return std::move(bytes.value);
}

// One attempt at the bytes of "backup.json": nullopt when there is surely no such file, else
// the bytes or why they could not be read. A data folder that is there but cannot be used may
// hold the file, so it is no more an empty backup than a file that cannot be opened.
std::optional<Result<std::string>> read_backup_bytes() {
    const std::string folder = data_folder_path();
    if (const platform::FolderReadiness ready = platform::prepare_data_folder(folder); !ready.ok()) {
        if (ready.nothing_there) return std::nullopt;
        return Result<std::string>{Failure{"the data folder " + folder + " cannot be used: " + ready.error}};
    }
    const std::string path = platform::join_path(folder, backup_file);
    Result<std::string> bytes = platform::read_file(path);
    if (!bytes.ok() && !platform::path_exists(path)) return std::nullopt;
    return bytes;
}

// A "backup.json" that does not read as a backup may be the only record of values still to
// be put back, so it is moved aside under a new name instead of being written over.
Status keep_unreadable_backup(const std::string& path, bool keep_anyway) {
    if (!platform::path_exists(path)) return {};
    if (platform::list_dir(path).ok()) return {};  // a folder: the write fails on its own
    if (!keep_anyway) {
        const Result<std::string> bytes = platform::read_file(path);
        if (bytes.ok() && parse_backup(bytes.value)) return {};
    }
    const std::string base = path + ".unreadable-" + std::to_string(platform::unix_time_seconds());
    std::string kept = base;
    for (int n = 1; platform::path_exists(kept); ++n) kept = base + "-" + std::to_string(n);
    return platform::rename_replace(path, kept);
}

}  // namespace

Result<std::string> data_dir() {
    std::string folder = data_folder_path();
    if (const platform::FolderReadiness ready = platform::prepare_data_folder(folder); !ready.ok())
        return Failure{ready.error};
    return folder;
}

std::string serialize_backup(const BackupMap& backup) {
    Json orig = Json::object();
    for (const auto& [key, value] : backup) orig[key] = reg_value_json(value);
    Json root = Json::object();
    root["orig"] = std::move(orig);
    return dump(root);
}

std::string serialize_first_scan(const FirstScan& first_scan) {
    Json root = Json::object();
    root["done"] = first_scan.done;
    root["on_before"] = first_scan.on_before;
    return dump(root);
}

std::string serialize_settings(const Settings& settings) {
    Json root = Json::object();
    root["auto_update"] = settings.auto_update;
    return dump(root);
}

std::optional<BackupMap> parse_backup(std::string_view text) {
    Reader reader(text);
    BackupMap orig;
    const std::array<std::string_view, 1> names = {"orig"};
    const bool read = read_record(reader, names, [&](std::size_t) { return read_orig(reader, orig); });
    if (!read || !reader.finish()) return std::nullopt;
    return orig;
}

std::optional<FirstScan> parse_first_scan(std::string_view text) {
    Reader reader(text);
    FirstScan first_scan;
    const std::array<std::string_view, 2> names = {"done", "on_before"};
    const bool read = read_record(reader, names, [&](std::size_t i) {
        return i == 0 ? reader.read_bool(first_scan.done) : read_ids(reader, first_scan.on_before);
    });
    if (!read || !reader.finish()) return std::nullopt;
    return first_scan;
}

std::optional<Settings> parse_settings(std::string_view text) {
    Reader reader(text);
    Settings settings;
    const std::array<std::string_view, 1> names = {"auto_update"};
    const bool read = read_record(reader, names, [&](std::size_t) { return reader.read_bool(settings.auto_update); });
    if (!read || !reader.finish()) return std::nullopt;
    return settings;
}

Status save_backup(const BackupMap& backup, bool keep_existing_file) {
    const Result<std::string> file = data_file(backup_file);
    if (!file.ok()) return Failure{"could not save the backup: " + file.error};
    const std::string& path = file.value;
    if (Status kept = keep_unreadable_backup(path, keep_existing_file); !kept.ok())
        return Failure{"could not save the backup: " + kept.error};
    // Written beside and renamed over, so a crash leaves the old file or the new one.
    if (Status written = platform::write_file_atomic(path, serialize_backup(backup)); !written.ok()) {
        return Failure{"could not save the backup: " + written.error};
    }
    return {};
}

LoadedBackup read_backup_file(const std::function<void(int)>& sleep_ms) {
    std::optional<Result<std::string>> bytes = read_backup_bytes();
    for (int tries = 1; bytes && !bytes->ok() && tries < BACKUP_READ_TRIES; ++tries) {
        sleep_ms(BACKUP_READ_PAUSE_MS);
        bytes = read_backup_bytes();
    }
    if (!bytes) return {};
    if (!bytes->ok()) return {.records = {}, .unparsable = false, .read_error = std::move(bytes->error)};
    std::optional<BackupMap> records = parse_backup(bytes->value);
    if (!records) return {.records = {}, .unparsable = true, .read_error = std::nullopt};
    return {.records = std::move(*records), .unparsable = false, .read_error = std::nullopt};
}

BackupMap load_backup() { return read_backup_file().records; }

std::optional<FirstScan> load_first_scan() {
    const std::optional<std::string> text = read_data_file(first_scan_file);
    if (!text) return std::nullopt;
    return parse_first_scan(*text);
}

void save_first_scan(const FirstScan& first_scan) {
    const Result<std::string> path = data_file(first_scan_file);
    if (!path.ok()) return;
    [[maybe_unused]] const Status written = platform::write_file(path.value, serialize_first_scan(first_scan));
}

Settings load_settings() {
    const std::optional<std::string> text = read_data_file(settings_file);
    if (!text) return {};
    return parse_settings(*text).value_or(Settings{});
}

void save_settings(const Settings& settings) {
    const Result<std::string> path = data_file(settings_file);
    if (!path.ok()) return;
    [[maybe_unused]] const Status written = platform::write_file(path.value, serialize_settings(settings));
}

}  // namespace tirzel
