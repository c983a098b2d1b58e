// Building the application for the window, and its one frame operation.
#include "shell/tirzel_app.h"

#include "ui/ui.h"

namespace tirzel {

// Wires the engine to the machine registry: create_app gathers the services, and the constructor
// adds the registry before App::create takes them.
TirzelApp::TirzelApp(std::unique_ptr<reg::RegistryApi> registry, AppServices services)
    : registry_api_(std::move(registry)), registry_(*registry_api_) {
    // Points at this object's own member, so it can be set only here, not in create_app.
    services.registry = &registry_;
    app_ = App::create(std::move(services));
}

void TirzelApp::run_frame() { ui::run_frame(*app_); }

std::unique_ptr<Application> create_app(const CreationContext& context, std::vector<std::string> args) {
    AppServices services;
    services.clock = &system_clock();
    services.repainter = context.repainter;
    services.args = std::move(args);
    return std::make_unique<TirzelApp>(open_machine_registry(), std::move(services));
}

}  // namespace tirzel
