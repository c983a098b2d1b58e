// The world a page test needs: data folders in a temporary directory, the emulated registry,
// a fake clock and repainter, and an App built over them with automatic updates off.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/app.h"
#include "reg/registry.h"
#include "reg/registry_memory.h"
#include "support/test_env.h"
#include "ui/page_harness.h"

namespace tirzel::test {

class PageWorld {
public:
    PageWorld();
    // Update checks may still run: they end before the environment and folders are put back.
    ~PageWorld() { update_threads.join_all(); }
    PageWorld(const PageWorld&) = delete;
    PageWorld& operator=(const PageWorld&) = delete;

    void set_dword(std::string_view path, std::string_view name, std::uint32_t value);
    std::uint32_t dword(std::string_view path, std::string_view name) const;
    bool has_value(std::string_view path, std::string_view name) const;
    // Puts the values that make catalogue row `id` fully on.
    void turn_on(std::string_view id);
    // Makes find_chrome succeed: puts the chrome.exe stand-in where it looks first, under
    // `program_files` (the world's "pf" by default), and returns its path.
    std::filesystem::path install_chrome(std::string_view program_files = "pf");
    std::filesystem::path settings_file() const;
    // Returns once every update check started so far has ended, its thread too.
    void wait_for_check_end() { update_threads.join_all(); }
    std::filesystem::path data_folder() const;

    TempDir root;
    ScopedEnv env;
    reg::MemoryRegistry memory;
    Registry registry{memory};
    FakeClock clock;
    std::shared_ptr<FakeRepainter> repainter = std::make_shared<FakeRepainter>();
    UpdateThreads update_threads;
    App app;
};

const Tweak& tweak_by_id(std::string_view id);
std::size_t index_of(std::string_view id);

}  // namespace tirzel::test
