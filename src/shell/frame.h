// The parts of the frame loop that are the same on every platform: the ImGui context, the
// order of the application's calls around a frame, autosave and the frame count.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/clock.h"
#include "shell/window.h"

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
    FrameDriver(Application& app, const Clock& clock);

    // After the backends' NewFrame calls: runs the application's UI pass and ImGui::Render.
    // Returns the colour to clear to before the draw data is rendered.
    ClearColour build_ui();
    // After the buffers were swapped.
    void end_frame();
    // The window is closing.
    void close();

    std::uint64_t frames_drawn() const { return frames_drawn_; }

private:
    Application& app_;
    const Clock& clock_;
    Instant last_save_;
    std::uint64_t frames_drawn_ = 0;
};

}  // namespace tirzel
