// The platform-independent half of a frame.
#include "shell/frame.h"

#include <imgui.h>

namespace tirzel {

ImGuiContextScope::ImGuiContextScope() : context_(ImGui::CreateContext()) {
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
}

ImGuiContextScope::~ImGuiContextScope() { ImGui::DestroyContext(context_); }

FrameDriver::FrameDriver(Application& app, ui::Screen& screen, const Clock& clock,
                         std::function<void()> upload_fonts)
    : app_(app),
      screen_(screen),
      metrics_(screen.metrics()),
      clock_(clock),
      upload_fonts_(std::move(upload_fonts)),
      last_save_(clock.now()) {}

ClearColour FrameDriver::build_ui() {
    // The atlas may change only outside ImGui's frame.
    if (screen_.update(metrics_) && upload_fonts_) upload_fonts_();
    app_.before_frame();
    app_.input_hook(ImGui::GetIO());
    ImGui::NewFrame();
    app_.run_frame();
    ImGui::Render();
    // The renderer has the texture by now (the backend's first NewFrame or upload_fonts_): the
    // atlas's copies of its pixels, up to 80 MB with the RGBA one, are not needed again.
    ImGui::GetIO().Fonts->ClearTexData();
    return app_.clear_colour();
}

void FrameDriver::end_frame() {
    app_.after_frame();
    ++frames_drawn_;
    // Saving piggybacks on frames: an idle window has nothing new to save and stays asleep.
    const Instant now = clock_.now();
    if (elapsed_between(last_save_, now) >= app_.autosave_interval()) {
        app_.save_state();
        last_save_ = now;
    }
}

void FrameDriver::close() {
    app_.on_close();
    app_.save_state();
}

}  // namespace tirzel
