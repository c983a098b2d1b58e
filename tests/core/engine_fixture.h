// The world an engine test needs: an emulated registry, a set clock, a counting repainter, a
// temporary ProgramData and the folders the engine looks at, all unset from the host.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/app.h"
#include "core/catalogue.h"
#include "platform/clock.h"
#include "reg/registry.h"
#include "reg/registry_memory.h"
#include "support/engine_fakes.h"
#include "support/test_env.h"
#include "update/repaint.h"

namespace tirzel::test {

inline const Tweak& tweak_by_id(std::string_view id) {
    for (const Tweak& tweak : catalogue())
        if (tweak.id == id) return tweak;
    throw std::logic_error("no tweak " + std::string(id));
}

inline std::size_t row_of(std::string_view id) {
    const auto rows = catalogue();
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].id == id) return i;
    throw std::logic_error("no tweak " + std::string(id));
}

class EngineWorld {
public:
    EngineWorld() {
        env_.set("ProgramData", root_.str());
        for (const char* name : {"ProgramFiles", "ProgramFiles(x86)", "LOCALAPPDATA", "APPDATA"})
            env_.set(name, std::nullopt);
    }
    // Update checks may still run: they end before the environment and folders are put back.
    ~EngineWorld() { update_threads.join_all(); }
    EngineWorld(const EngineWorld&) = delete;
    EngineWorld& operator=(const EngineWorld&) = delete;

    std::filesystem::path data_dir() const { return root_.path() / "Tirzel"; }
    std::filesystem::path backup_file() const { return data_dir() / "backup.json"; }
    const TempDir& root() const { return root_; }
    ScopedEnv& env() { return env_; }

    // Points ProgramData below a plain file, so that the data folder cannot exist and every
    // save fails; `false` points it back.
    void block_data_folder(bool blocked) {
        if (!blocked) {
            env_.set("ProgramData", root_.str());
            return;
        }
        const std::filesystem::path file = root_.path() / "not-a-folder";
        write_text(file, "x");
        env_.set("ProgramData", file.string());
    }

    void set_dword(std::string_view path, std::string_view name, std::uint32_t value) {
        memory.set_raw(path, name, reg::reg_dword, dword_bytes(value));
    }
    void set_sz(std::string_view path, std::string_view name, std::string_view text,
                std::uint32_t type = reg::reg_sz) {
        memory.set_raw(path, name, type, sz_bytes(text));
    }
    // Every entry of the tweak as wanted.
    void set_wanted(const Tweak& tweak) {
        for (const PolicyEntry& entry : tweak.entries) {
            if (const auto* number = std::get_if<WantedDword>(&entry.wanted))
                set_dword(entry.path, entry.name, number->value);
            else
                set_sz(entry.path, entry.name, std::get<WantedStr>(entry.wanted).text);
        }
    }
    RegValue value_of(const PolicyEntry& entry) const {
        return registry.read_value(entry.path, entry.name);
    }

    AppServices services(std::vector<std::string> args = {"tirzel"}) {
        AppServices s;
        s.registry = &registry;
        s.clock = &clock;
        s.repainter = repainter;
        s.update.base_url = "";  // the check fails at once, without the network
        s.update.exe_path =
            [exe = (root_.path() / "Tirzel.exe").string()]() -> Result<std::string> { return exe; };
        s.update.threads = &update_threads;
        s.args = std::move(args);
        s.sleep_ms = [this](int ms) {
            pauses.push_back(ms);
            if (on_pause) on_pause();
        };
        return s;
    }

    // An application object bound to this world, without the start-up steps.
    App app() {
        App a;
        a.services = services();
        return a;
    }

    reg::MemoryRegistry memory;
    Registry registry{memory};
    FakeClock clock;
    std::shared_ptr<FakeRepainter> repainter = std::make_shared<FakeRepainter>();
    UpdateThreads update_threads;  // every check an application object of this world starts
    // The pauses the engine asked for instead of sleeping, and what happens during each.
    std::vector<int> pauses;
    std::function<void()> on_pause;

private:
    TempDir root_;
    ScopedEnv env_;
};

}  // namespace tirzel::test
