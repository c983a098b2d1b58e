// The program entry: one instance per session, the clean-up of the replaced executable, then
// the window until it is closed.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/app_info.h"
#include "platform/platform.h"
#include "platform/single_instance.h"
#include "shell/detached_thread.h"
#include "shell/failure_notice.h"
#include "shell/tirzel_app.h"
#include "shell/window.h"
#include "shell/window_icon.h"
#include "update/restart.h"

namespace {

constexpr int EXIT_TOOLKIT_FAILURE = 1;
constexpr int EXIT_FATAL_START = 101;

tirzel::WindowOptions window_options() {
    tirzel::WindowOptions options;
    options.title = std::string(tirzel::WINDOW_TITLE);
    options.icon_rgba = tirzel::WINDOW_ICON;
    options.icon_size = tirzel::WINDOW_ICON_SIZE;
    return options;  // sizes: the defaults, 860 x 700 and at least 640 x 480
}

// For measuring how often the idle window draws; off unless asked for.
void report_frames(const tirzel::WindowStats& stats) {
    if (tirzel::platform::env_var("TIRZEL_FRAME_STATS") != "1") return;
    std::fprintf(stderr, "frames drawn: %llu\n", static_cast<unsigned long long>(stats.frames_drawn));
}

}  // namespace

int main() {
    using namespace tirzel;
    const std::vector<std::string> args = platform::command_line_args();
    // Kept to the end: the first instance holds its mutex for the life of the process.
    const std::unique_ptr<platform::InstanceApi> instance = platform::make_system_instance_api();
    if (platform::start_instance(*instance, args) == platform::InstanceRole::second_instance) return 0;

    const Status cleanup = start_detached_thread(&remove_old_exe);
    if (!cleanup.ok()) {
        report_start_failure("failed to spawn thread: " + cleanup.error);
        return EXIT_FATAL_START;
    }

    const Result<WindowStats> run = run_window(APP_NAME, window_options(), [&](const CreationContext& context) {
        return create_app(context, args);
    });
    report_frames(run.value);
    // A GUI program's standard error is usually not attached: on Windows the text also goes
    // to a message box, so that a failure to start is never silent.
    if (!run.ok()) report_start_failure("Error: " + run.error);
    // Detached clean-up and update threads may still run: end the process at once rather than
    // run static destructors underneath them.
    platform::exit_process(run.ok() ? 0 : EXIT_TOOLKIT_FAILURE);
}
