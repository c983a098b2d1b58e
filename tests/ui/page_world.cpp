/*
 * Builds an App on fake services and lets tests seed and read the registry beneath it. The
 * constructor redirects the machine folders, connects the services and scans last, so the app
 * starts from the fakes. The helpers change only the registry, files or environment; they do not
 * rescan. Unknown ids and failed writes throw, which ends the test at the cause.
 */
#include "ui/page_world.h"

#include <filesystem>
#include <stdexcept>

#include "core/catalogue.h"
#include "core/tweak_state.h"
#include "support/chrome_standin.h"

namespace tirzel::test {

PageWorld::PageWorld() {
    point_machine_folders_at(root, env);

    app.services.registry = &registry;
    app.services.clock = &clock;
    app.services.repainter = repainter;
    app.services.update.base_url.clear();
    app.services.update.threads = &update_threads;
    app.update_state = std::make_shared<SharedUpdateState>(UpdateState{UpdateState::Off{}});
    app.auto_update = false;
    app.first_scan.done = true;
    // Tests that look for a new check must move the clock first, or its time equals this one.
    app.last_check = clock.now();
    rescan(app);
}

void PageWorld::set_dword(std::string_view path, std::string_view name, std::uint32_t value) {
    // Stores the bytes lowest first, as a registry DWORD is laid out: 0x01020304 becomes 04 03 02
    // 01.
    memory.set_raw(path, name, reg::reg_dword,
                   {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                    static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)});
}

std::uint32_t PageWorld::dword(std::string_view path, std::string_view name) const {
    const RegValue value = registry.read_value(path, name);
    // A missing value fails here just like one of another type.
    if (const auto* d = std::get_if<Dword>(&value)) return d->value;
    throw std::runtime_error("not a DWORD: " + std::string(name));
}

bool PageWorld::has_value(std::string_view path, std::string_view name) const {
    return !is_missing(registry.read_value(path, name));
}

void PageWorld::turn_on(std::string_view id) {
    for (const PolicyEntry& entry : tweak_by_id(id).entries) {
        if (const auto* d = std::get_if<WantedDword>(&entry.wanted)) {
            set_dword(entry.path, entry.name, d->value);
        } else {
            const Status written =
                registry.write_value(entry.path, entry.name, Str{std::string(std::get<WantedStr>(entry.wanted).text)});
            if (!written.ok()) throw std::runtime_error(written.error);
        }
    }
}

std::filesystem::path PageWorld::install_chrome(std::string_view program_files) {
    // Going through u8string keeps non-ASCII folder names intact on Windows, where a narrow string
    // would be read in the active code page.
    const std::filesystem::path folder = root.path() / std::u8string(program_files.begin(), program_files.end());
    const std::u8string folder_text = folder.u8string();
    env.set("ProgramFiles", std::string(folder_text.begin(), folder_text.end()));
    const auto chrome = folder / "Google" / "Chrome" / "Application" / "chrome.exe";
    install_chrome_standin(chrome);
    return chrome;
}

// Built from the root alone; nothing is created.
std::filesystem::path PageWorld::data_folder() const { return root / "ProgramData" / "Tirzel"; }

std::filesystem::path PageWorld::settings_file() const { return data_folder() / "settings.json"; }

const Tweak& tweak_by_id(std::string_view id) { return catalogue()[index_of(id)]; }

// Throws instead of returning an end index, so a mistyped id cannot reach the catalogue subscript.
std::size_t index_of(std::string_view id) {
    const auto rows = catalogue();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].id == id) return i;
    }
    throw std::runtime_error("no tweak " + std::string(id));
}

}  // namespace tirzel::test
