// The application as the window sees it: the application object of the engine, drawn by the
// page each frame, with the fixed answers of the application interface.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/app.h"
#include "reg/registry.h"
#include "reg/registry_api.h"
#include "shell/window.h"

namespace tirzel {

class TirzelApp final : public Application {
public:
    // The clear colour: near black, partly transparent, premultiplied. The page's own frame
    // covers the whole window, so it only shows while the window is being resized.
    static constexpr ClearColour CLEAR_COLOUR{8 / 255.0f, 8 / 255.0f, 8 / 255.0f, 180 / 255.0f};
    static constexpr std::chrono::seconds AUTOSAVE_INTERVAL{30};

    // Builds the application object (App::create) over `registry`, which it keeps.
    TirzelApp(std::unique_ptr<reg::RegistryApi> registry, AppServices services);

    void before_frame() override {}
    void input_hook(ImGuiIO&) override {}
    void run_frame() override;
    ClearColour clear_colour() const override { return CLEAR_COLOUR; }
    void after_frame() override {}
    void save_state() override {}  // the program stores no state of its own
    std::chrono::seconds autosave_interval() const override { return AUTOSAVE_INTERVAL; }
    bool keep_ui_memory() const override { return true; }
    void on_close() override {}

    App& app() { return *app_; }

private:
    std::unique_ptr<reg::RegistryApi> registry_api_;
    Registry registry_;
    std::unique_ptr<App> app_;  // last, so it goes before the registry it reads
};

// The per-machine registry of this build: the system's HKEY_LOCAL_MACHINE on Windows, a
// file-backed emulation on the POSIX build.
std::unique_ptr<reg::RegistryApi> open_machine_registry();

// The creator handed to the window: the application object, under the look the window installed.
std::unique_ptr<Application> create_app(const CreationContext& context, std::vector<std::string> args);

}  // namespace tirzel
