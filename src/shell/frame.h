// The parts of the frame loop that are the same on every platform: the ImGui context, the
// screen's look and fonts between frames, the order of the application's calls around a frame,
// autosave and the frame count.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/clock.h"
#include "shell/window.h"
#include "ui/screen.h"

struct ImGuiContext;

namespace tirzel {

// Creates the ImGui context for this window and destroys it at the end of the scope. Nothing
// is persisted: no ini file, no log file.
class ImGuiContextScope {
public:
    ImGuiContextScope();
    ~ImGuiContextScope();
    ImGuiContextScope(const ImGuiContextScope&) = delete;
    ImGuiContextScope& operator=(const ImGuiContextScope&) = delete;

private:
    ImGuiContext* context_;
};

class FrameDriver {
public:
    // `upload_fonts` hands a rebuilt font atlas to the renderer.
    FrameDriver(Application& app, ui::Screen& screen, const Clock& clock, std::function<void()> upload_fonts);

    // The window's monitor or its scaling changed; the next frame is drawn for `metrics`.
    void set_metrics(const ui::ScreenMetrics& metrics) { metrics_ = metrics; }

    // After the backends' NewFrame calls: brings the look and fonts up to date, then runs the
    // application's UI pass and ImGui::Render, and frees the atlas's pixels, which the renderer
    // holds by then. Returns the colour to clear to before the draw data is rendered.
    ClearColour build_ui();
    // After the buffers were swapped.
    void end_frame();
    // The window is closing.
    void close();

    std::uint64_t frames_drawn() const { return frames_drawn_; }

private:
    Application& app_;
    ui::Screen& screen_;
    ui::ScreenMetrics metrics_;
    const Clock& clock_;
    std::function<void()> upload_fonts_;
    Instant last_save_;
    std::uint64_t frames_drawn_ = 0;
};

}  // namespace tirzel
