// The window on Linux: GLFW with ImGui's GLFW and OpenGL3 backends.
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>

#include "shell/frame.h"
#include "shell/repaint_scheduler.h"
#include "shell/window.h"

namespace tirzel {
namespace {

// glfwInit for the scope; glfwTerminate at its end.
class GlfwLibrary {
public:
    // Keeps the outcome of glfwInit, so the destructor terminates only a library that did start.
    GlfwLibrary() : is_ready_(glfwInit() == GLFW_TRUE) {}
    ~GlfwLibrary() {
        if (is_ready_) glfwTerminate();
    }
    GlfwLibrary(const GlfwLibrary&) = delete;
    GlfwLibrary& operator=(const GlfwLibrary&) = delete;
    bool is_ready() const { return is_ready_; }

private:
    bool is_ready_;
};

struct WindowDeleter {
    void operator()(GLFWwindow* window) const { glfwDestroyWindow(window); }
};
using UniqueWindow = std::unique_ptr<GLFWwindow, WindowDeleter>;

// ImGui's two backends for the scope, shut down in reverse.
class ImGuiBackends {
public:
    // Passing true makes the platform backend install its own GLFW callbacks over those already on
    // the window. The renderer is tried only if the platform side came up, so a ready renderer
    // implies both are ready, and is_ready() needs to check just that one flag.
    explicit ImGuiBackends(GLFWwindow* window) {
        has_platform_ = ImGui_ImplGlfw_InitForOpenGL(window, true);
        has_renderer_ = has_platform_ && ImGui_ImplOpenGL3_Init(nullptr);
    }
    ~ImGuiBackends() {
        if (has_renderer_) ImGui_ImplOpenGL3_Shutdown();
        if (has_platform_) ImGui_ImplGlfw_Shutdown();
    }
    ImGuiBackends(const ImGuiBackends&) = delete;
    ImGuiBackends& operator=(const ImGuiBackends&) = delete;
    bool is_ready() const { return has_renderer_; }

private:
    bool has_platform_ = false;
    bool has_renderer_ = false;
};

// glfwGetError hands over the last error and clears it, so one failure is reported once. The
// description belongs to GLFW and is copied into the string, which therefore stays valid after the
// library is terminated. Without a description the result is just `what`.
std::string glfw_failure(std::string_view what) {
    const char* description = nullptr;
    glfwGetError(&description);
    std::string text(what);
    if (description != nullptr) text += std::string(": ") + description;
    return text;
}

// Used before there is a window to ask. Without a monitor, or with a scale that is not positive,
// the answer is 1, so sizes multiplied by it never collapse to zero.
float primary_monitor_scale() {
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    float x = 1.0f, y = 1.0f;
    if (monitor != nullptr) glfwGetMonitorContentScale(monitor, &x, &y);
    return x > 0.0f ? x : 1.0f;
}

// Rounds to the nearest pixel, halves away from zero: 333 points at 1.5 are 499.5, which gives
// 500.
int scaled(float points, float scale) { return int(std::lround(points * scale)); }

// What the callbacks need; lives in run_window for as long as the window does.
struct WindowState {
    // Not owned: run_window holds a shared_ptr to it for longer than this state lives.
    RepaintScheduler* scheduler = nullptr;
    FrameDriver* driver = nullptr;  // set while frames are drawn
    WindowOptions options;
    // The values last applied; follow_screen compares against them to tell whether anything
    // changed.
    ui::ScreenMetrics metrics;
};

// Null once run_window is done with the window: events of its destruction find nothing.
WindowState* state_of(GLFWwindow* window) { return static_cast<WindowState*>(glfwGetWindowUserPointer(window)); }

void note_input(GLFWwindow* window) {
    if (WindowState* state = state_of(window)) state->scheduler->note_input();
}

// The monitor under the window's centre, else the primary one.
GLFWmonitor* monitor_of(GLFWwindow* window) {
    int x = 0, y = 0, width = 0, height = 0;
    glfwGetWindowPos(window, &x, &y);
    glfwGetWindowSize(window, &width, &height);
    const int cx = x + width / 2, cy = y + height / 2;
    int count = 0;
    GLFWmonitor** monitors = glfwGetMonitors(&count);
    for (int i = 0; i < count; ++i) {
        int mx = 0, my = 0, mw = 0, mh = 0;
        glfwGetMonitorWorkarea(monitors[i], &mx, &my, &mw, &mh);
        // The right and bottom edges are exclusive, so side-by-side areas never both match: with
        // areas 0..1920 and 1920..3840, a centre at x = 1920 belongs to the second.
        if (cx >= mx && cx < mx + mw && cy >= my && cy < my + mh) return monitors[i];
    }
    return glfwGetPrimaryMonitor();
}

ui::ScreenMetrics screen_metrics(GLFWwindow* window) {
    ui::ScreenMetrics metrics;
    float x = 1.0f, y = 1.0f;
    glfwGetWindowContentScale(window, &x, &y);
    if (x > 0.0f) metrics.dpi_scale = x;
    GLFWmonitor* monitor = monitor_of(window);
    const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
    // A rate of 60 gives about 0.0167 s. With no mode, or a rate of 0 or 1, the default of
    // ScreenMetrics stays, which also avoids dividing by zero.
    if (mode != nullptr && mode->refreshRate > 1) metrics.frame_seconds = 1.0f / float(mode->refreshRate);
    return metrics;
}

// The limits in the options are points while GLFW is given scaled sizes, so this has to run again
// whenever the scale changes. No maximum is set.
void set_size_limits(GLFWwindow* window, const WindowOptions& options, float scale) {
    glfwSetWindowSizeLimits(window, scaled(options.min_inner_width, scale), scaled(options.min_inner_height, scale),
                            GLFW_DONT_CARE, GLFW_DONT_CARE);
}

// Another monitor or another scaling: the next frame follows it, and so does the minimum size.
void follow_screen(GLFWwindow* window) {
    WindowState* state = state_of(window);
    if (state == nullptr) return;
    const ui::ScreenMetrics metrics = screen_metrics(window);
    // Position events arrive repeatedly during a drag; as long as scale and refresh interval stay
    // the same, they end here and request no frame.
    if (metrics == state->metrics) return;
    if (metrics.dpi_scale != state->metrics.dpi_scale) set_size_limits(window, state->options, metrics.dpi_scale);
    state->metrics = metrics;
    // Before the driver exists, storing the metrics is enough, because run_loop installs the
    // screen from state.metrics.
    if (state->driver) state->driver->set_metrics(metrics);
    state->scheduler->note_input();
}

// Every event that can change what ImGui shows starts the settle frames. Installed before
// ImGui's backend, which chains to the callbacks it replaces.
void install_input_callbacks(GLFWwindow* window) {
    // GLFW takes plain function pointers, so these lambdas capture nothing and reach the state
    // through the window's user pointer.
    glfwSetCursorPosCallback(window, [](GLFWwindow* w, double, double) { note_input(w); });
    glfwSetMouseButtonCallback(window, [](GLFWwindow* w, int, int, int) { note_input(w); });
    glfwSetScrollCallback(window, [](GLFWwindow* w, double, double) { note_input(w); });
    glfwSetKeyCallback(window, [](GLFWwindow* w, int, int, int, int) { note_input(w); });
    glfwSetCharCallback(window, [](GLFWwindow* w, unsigned) { note_input(w); });
    glfwSetWindowFocusCallback(window, [](GLFWwindow* w, int) { note_input(w); });
    glfwSetCursorEnterCallback(window, [](GLFWwindow* w, int) { note_input(w); });
    glfwSetFramebufferSizeCallback(window, [](GLFWwindow* w, int, int) { note_input(w); });
    glfwSetWindowRefreshCallback(window, [](GLFWwindow* w) { note_input(w); });
    glfwSetWindowContentScaleCallback(window, [](GLFWwindow* w, float, float) { follow_screen(w); });
    glfwSetWindowPosCallback(window, [](GLFWwindow* w, int, int) { follow_screen(w); });
}

void wait_for_frame(const RepaintScheduler& scheduler) {
    const std::optional<std::chrono::nanoseconds> wait = scheduler.time_until_frame();
    // No value means no frame is scheduled, so the thread sleeps until an event comes, including
    // the empty one posted by the scheduler's wake function.
    if (!wait) {
        glfwWaitEvents();
    } else if (wait->count() > 0) {
        // GLFW wants seconds as a double: 16,000,000 ns become 0.016. An event can end the wait
        // earlier, so the caller still asks take_frame() whether to draw.
        glfwWaitEventsTimeout(std::chrono::duration<double>(*wait).count());
    } else {
        // A frame that is already due does not wait, but pending events are still handled first,
        // so input and close requests get through during continuous drawing.
        glfwPollEvents();
    }
}

void draw_frame(GLFWwindow* window, FrameDriver& driver) {
    // Both backends must start their frame before build_ui runs the ImGui code, and the draw data
    // is fetched only after it.
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    const ClearColour clear = driver.build_ui();
    int width = 0, height = 0;
    // The viewport is in framebuffer pixels, which can differ from the window size in screen
    // coordinates.
    glfwGetFramebufferSize(window, &width, &height);
    glViewport(0, 0, width, height);
    glClearColor(clear.r, clear.g, clear.b, clear.a);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    glfwSwapBuffers(window);
    driver.end_frame();
}

// Handed to FrameDriver as a callback. The old texture is released before the new one is made from
// the current atlas; both calls need the window's OpenGL context to be current.
void upload_fonts() {
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    ImGui_ImplOpenGL3_CreateFontsTexture();
}

Result<WindowStats> run_loop(GLFWwindow* window, WindowState& state, const std::shared_ptr<RepaintScheduler>& repainter,
                             const AppCreator& create_app) {
    // Declaration order matters from here on: locals are destroyed in reverse, so the driver goes
    // before the application and screen it refers to, and the backends shut down while the ImGui
    // context still exists.
    ImGuiContextScope imgui;
    ImGuiBackends backends(window);
    if (!backends.is_ready()) return Failure{"could not set up the ImGui backends for OpenGL"};

    ui::Screen screen;
    GLint max_texture_size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_texture_size);
    screen.set_max_texture_size(max_texture_size);  // a larger font texture would not upload
    screen.install(state.metrics);  // the look comes before the application object
    std::unique_ptr<Application> app = create_app(CreationContext{repainter});
    FrameDriver driver(*app, screen, system_clock(), &upload_fonts);
    state.driver = &driver;

    RepaintScheduler& scheduler = *repainter;
    scheduler.note_input();  // the first frames
    while (!glfwWindowShouldClose(window)) {
        wait_for_frame(scheduler);
        // The close request may have arrived during the wait; leaving here avoids drawing one more
        // frame.
        if (glfwWindowShouldClose(window)) break;
        if (scheduler.take_frame()) draw_frame(window, driver);
    }
    // Cleared while the driver is still alive, so a later screen change cannot reach it through
    // the state.
    state.driver = nullptr;
    driver.close();
    return WindowStats{driver.frames_drawn()};
}

}  // namespace

Result<WindowStats> run_window(std::string_view app_name, const WindowOptions& options,
                               const AppCreator& create_app) {
    // Declared first so that it is destroyed last: the window must be gone before glfwTerminate
    // runs.
    GlfwLibrary glfw;
    if (!glfw.is_ready()) return Failure{glfw_failure("could not start the window system")};

    const float scale = primary_monitor_scale();
    // A string_view need not end in a null character, which the C interface requires, hence the
    // copy. The hints only affect windows created after them.
    const std::string class_name(app_name);
    glfwWindowHintString(GLFW_X11_CLASS_NAME, class_name.c_str());
    glfwWindowHintString(GLFW_X11_INSTANCE_NAME, class_name.c_str());
    UniqueWindow window(glfwCreateWindow(scaled(options.inner_width, scale),
                                         scaled(options.inner_height, scale),
                                         options.title.c_str(), nullptr, nullptr));
    if (!window) return Failure{glfw_failure("could not create the window and its OpenGL context")};
    set_size_limits(window.get(), options, scale);
    if (options.icon_rgba != nullptr) {
        // GLFW copies the pixels; the pointer is only read.
        GLFWimage icon{options.icon_size, options.icon_size, const_cast<unsigned char*>(options.icon_rgba)};
        glfwSetWindowIcon(window.get(), 1, &icon);
    }
    // Everything in run_loop that touches OpenGL, from the backend set-up to the texture size
    // query, relies on this context being current on this thread.
    glfwMakeContextCurrent(window.get());

    auto scheduler = std::make_shared<RepaintScheduler>(system_clock());
    WindowState state{scheduler.get(), nullptr, options, screen_metrics(window.get())};
    // Set before the callbacks are installed, so they find the state from their first event.
    glfwSetWindowUserPointer(window.get(), &state);
    install_input_callbacks(window.get());
    // glfwPostEmptyEvent may be called from any thread, so a repaint request from elsewhere can
    // end the wait in wait_for_frame.
    scheduler->set_wake([] { glfwPostEmptyEvent(); });
    Result<WindowStats> result = run_loop(window.get(), state, scheduler, create_app);
    // The window is declared before `state` and so outlives it; without this, events during its
    // destruction would follow a dangling pointer.
    glfwSetWindowUserPointer(window.get(), nullptr);
    // Update threads may still hold the scheduler; from here on their requests wake nothing.
    scheduler->set_wake(nullptr);
    return result;
}

}  // namespace tirzel
