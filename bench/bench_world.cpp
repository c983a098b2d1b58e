/*
 * Builds the simulated machine that the benchmarks run on, and the App that reads it. The
 * constructor redirects the machine folders to a temporary root, fills the registry and the backup
 * map together, lays out the profile, sibling and Chrome files, and saves the three data files
 * last. services() hands out pointers into this object, and make_app() creates the App from them
 * and throws if its state disagrees with what was built. Even catalogue rows are on and odd rows
 * are off, which off_row() relies on.
 */
#include "bench_world.h"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/catalogue.h"
#include "core/data_files.h"
#include "core/tweak_state.h"

namespace tirzel::bench {

using test::dword_bytes;
using test::sz_bytes;

namespace {

// Spread over 20 vendors with 20 products each; at three values per key that makes 1200 values.
// Key 57, for example, is Vendor17\Product57.
constexpr std::size_t unrelated_keys = 400;

// Even rows are on: their values in the registry and a record of each in the backup.
bool starts_on(std::size_t row) { return row % 2 == 0; }

void fill_registry(reg::MemoryRegistry& memory, BackupMap& backup) {
    const auto rows = catalogue();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!starts_on(i)) continue;
        for (const PolicyEntry& entry : rows[i].entries) {
            if (const auto* d = std::get_if<WantedDword>(&entry.wanted))
                memory.set_raw(entry.path, entry.name, reg::reg_dword, dword_bytes(d->value));
            else
                memory.set_raw(entry.path, entry.name, reg::reg_sz, sz_bytes(std::get<WantedStr>(entry.wanted).text));
            // The same loop writes the value and its record, so the registry and the backup cannot
            // disagree about which rows are on.
            backup.emplace(backup_key(entry), Missing{});
        }
    }
    // Policies some other tool or an administrator set, and one of ours set differently.
    const std::string policy(POLICY_KEY);
    memory.set_raw(policy, "HomepageLocation", reg::reg_sz, sz_bytes("https://example.org/"));
    memory.set_raw(policy, "PasswordManagerEnabled", reg::reg_dword, dword_bytes(0));
    memory.set_raw(policy, "BookmarkBarEnabled", reg::reg_dword, dword_bytes(1));
    // search_suggest is row 11, an odd one, so no wanted value was written for it above. At an
    // even index this 1 would clash with the wanted 0 and make_app would throw.
    memory.set_raw(policy, "SearchSuggestEnabled", reg::reg_dword, dword_bytes(1));
    for (int n = 1; n <= 3; ++n) {
        memory.set_raw(policy + "\\ExtensionInstallForcelist", std::to_string(n), reg::reg_sz,
                       sz_bytes("abcdefghijklmnopabcdefghijklmnop;https://example.org/update"));
    }
    memory.set_raw(policy + "\\Recommended", "RestoreOnStartup", reg::reg_dword, dword_bytes(1));
    for (std::size_t k = 0; k < unrelated_keys; ++k) {
        const std::string key = "SOFTWARE\\Vendor" + std::to_string(k % 20) + "\\Product" + std::to_string(k);
        memory.set_raw(key, "InstallPath", reg::reg_sz, sz_bytes("C:\\Program Files\\Product"));
        memory.set_raw(key, "Version", reg::reg_dword, dword_bytes(static_cast<std::uint32_t>(k)));
        memory.set_raw(key, "Flags", reg::reg_dword, dword_bytes(3));
    }
}

void make_profiles(const std::filesystem::path& local) {
    const auto user_data = local / "Google" / "Chrome" / "User Data";
    for (const char* profile : {"Default", "Profile 1", "Profile 2", "Guest Profile", "System Profile"}) {
        for (const char* extension : {"aapocclcgogkmnckokdopfmhonfmgoek", "ghbmnnjooekpmoecnnnilnnbdlolhkhi",
                                      "nmmhkkegccagdldgiimedpiccmgmieda"}) {
            std::filesystem::create_directories(user_data / profile / "Extensions" / extension / "1.0_0");
        }
    }
    // Only this profile has the adblocker, so finding it takes a look beyond Default. make_app
    // needs it found for adblock_installed.
    std::filesystem::create_directories(user_data / "Profile 2" / "Extensions" /
                                        std::string(ADBLOCK_EXTENSION_ID) / "6.1_0");
    for (const char* folder : {"Crashpad", "ShaderCache", "GrShaderCache", "Safe Browsing"})
        std::filesystem::create_directories(user_data / folder);
    test::write_text(user_data / "Local State", "{}");
    test::write_text(user_data / "Last Version", "131.0.0.0");
}

// Escapes backslashes and quotes only, which is enough for registry paths; control characters
// would pass through and break the JSON. Software\Pellcrest becomes Software\\Pellcrest.
std::string json_escaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out;
}

// The sibling tool's record of 40 switched values: half under HKLM (Chrome's policies), half
// under its own HKCU key.
void write_sibling_file(const std::filesystem::path& roaming) {
    std::string reg;
    const auto rows = catalogue();
    for (std::size_t i = 0; i < 20; ++i) {
        // Needs at least 20 rows with one value or more each, as front() on an empty list is
        // undefined.
        const PolicyEntry& entry = rows[i].entries.front();
        const std::string n = std::to_string(i);
        if (!reg.empty()) reg += ",";
        reg += "\"" + json_escaped(n + "|HKLM|" + std::string(entry.path) + "|" + std::string(entry.name)) +
               "\":{\"old\":null,\"type\":\"dword\"},";
        reg += "\"" + json_escaped(n + "|HKCU|Software\\Pellcrest|Switch" + n) + "\":1";
    }
    std::filesystem::create_directories(roaming / "Pellcrest");
    test::write_text(roaming / "Pellcrest" / "backup.json", "{\"version\":2,\"reg\":{" + reg + "},\"files\":[]}");
}

}  // namespace

BenchWorld::BenchWorld() {
    // Comes first, so that the files saved below land under the temporary root.
    test::point_machine_folders_at(root, env);

    BackupMap backup;
    fill_registry(memory, backup);
    make_profiles(root / "Local");
    write_sibling_file(root / "Roaming");
    const auto chrome = root / "pf" / "Google" / "Chrome" / "Application";
    std::filesystem::create_directories(chrome);
    test::write_text(chrome / "chrome.exe", "MZ");

    if (Status saved = save_backup(backup); !saved.ok()) throw std::runtime_error(saved.error);
    // A finished scan makes App::create take the stored one instead of reading the rows that have
    // no record and saving a new scan.
    FirstScan scan{.done = true, .on_before = {}};
    save_first_scan(scan);
    save_settings(Settings{.auto_update = false});
}

// The registry and the clock go out as raw pointers to members, so the world must outlive the App
// made from it. Declare the world first, as the benchmarks do.
AppServices BenchWorld::services() const {
    AppServices services;
    services.registry = &registry;
    services.clock = &clock;
    services.repainter = repainter;
    services.update.base_url.clear();
    services.args = {"tirzel"};
    return services;
}

std::unique_ptr<App> BenchWorld::make_app() const {
    std::unique_ptr<App> app = App::create(services());
    // A world that did not load as built would measure something else.
    if (app->auto_update) throw std::runtime_error("settings.json did not turn automatic updates off");
    if (!app->chrome_found || !app->adblock_installed) throw std::runtime_error("Chrome or its profiles not found");
    if (app->sibling_keys.empty()) throw std::runtime_error("the sibling tool's file was not read");
    if (app->backup.empty()) throw std::runtime_error("backup.json was not read");
    for (std::size_t i = 0; i < app->tweak_states.size(); ++i) {
        if (starts_on(i) && app->tweak_states[i] != TweakState::On)
            throw std::runtime_error("row " + std::to_string(i) + " is not on");
    }
    return app;
}

std::size_t BenchWorld::off_row() const {
    // The row with the most values among those that are off: the costliest switch.
    const auto rows = catalogue();
    // The search starts at the first odd row and steps by two, and ties keep the earlier row. With
    // the present catalogue, best goes from 1 to 3 to 21 (chrome_yields, three values), and row
    // 27, also with three, does not replace it.
    std::size_t best = 1;
    for (std::size_t i = 1; i < rows.size(); i += 2) {
        if (rows[i].entries.size() > rows[best].entries.size()) best = i;
    }
    return best;
}

}  // namespace tirzel::bench
