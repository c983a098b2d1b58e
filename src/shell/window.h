// The native window and its event loop, one implementation per platform (window_glfw.cpp,
// window_win32.cpp): opens the window with its OpenGL context and ImGui backends, builds the
// application once, then draws frames only on input or on a requested repaint.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/result.h"
#include "update/repaint.h"

struct ImGuiIO;

namespace tirzel {

struct ClearColour {
    float r = 0, g = 0, b = 0, a = 0;  // 0 to 1, alpha premultiplied
};

// What the toolkit calls on the application, in this order every frame: before_frame,
// input_hook, run_frame, clear_colour, after_frame.
class Application {
public:
    virtual ~Application() = default;
    virtual void before_frame() = 0;
    virtual void input_hook(ImGuiIO& io) = 0;  // may change this frame's raw input
    virtual void run_frame() = 0;              // between ImGui::NewFrame and ImGui::Render
    virtual ClearColour clear_colour() const = 0;
    virtual void after_frame() = 0;
    virtual void save_state() = 0;
    virtual std::chrono::seconds autosave_interval() const = 0;
    virtual bool keep_ui_memory() const = 0;
    virtual void on_close() = 0;
};

// Handed to the creator once the window, its GL context and the ImGui context with the dark
// look and its fonts exist.
struct CreationContext {
    std::shared_ptr<Repainter> repainter;    // requests frames; shareable with other threads
};

using AppCreator = std::function<std::unique_ptr<Application>(const CreationContext&)>;

struct WindowOptions {
    std::string title;
    float inner_width = 860, inner_height = 700;          // points, scaled by the monitor's DPI
    float min_inner_width = 640, min_inner_height = 480;  // points
    const std::uint8_t* icon_rgba = nullptr;              // square, straight alpha, rows from top
    int icon_size = 0;
};

struct WindowStats {
    std::uint64_t frames_drawn = 0;
};

// Runs the window until it is closed. A failure (no display, no GL context, ...) comes back
// as its description, for "Error: {}".
Result<WindowStats> run_window(std::string_view app_name, const WindowOptions& options,
                               const AppCreator& create_app);

}  // namespace tirzel
