// The window on Windows: a Win32 window with our own small WGL context set-up, and ImGui's
// Win32 and OpenGL3 backends. Frames wait in MsgWaitForMultipleObjectsEx; other threads wake
// the loop with a posted message.
#include <windows.h>

#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_win32.h>

#include <GL/gl.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/handles_win32.h"
#include "platform/platform.h"
#include "platform/wide_win32.h"
#include "shell/frame.h"
#include "shell/repaint_scheduler.h"
#include "shell/window.h"
#include "shell/window_win32.h"

extern IMGUI_IMPL_API LRESULT ImGui_ImplWin32_WndProcHandler(HWND hwnd, UINT msg, WPARAM wparam,
                                                             LPARAM lparam);

namespace tirzel {
namespace {

constexpr UINT WM_WAKE = WM_APP + 1;  // a repaint was requested; the message itself is empty
constexpr DWORD WINDOW_STYLE = WS_OVERLAPPEDWINDOW;
constexpr DWORD WINDOW_EX_STYLE = 0;

struct WindowTraits {
    using Raw = HWND;
    static Raw invalid() { return nullptr; }
    static void close(Raw h) { DestroyWindow(h); }
};
struct GlContextTraits {
    using Raw = HGLRC;
    static Raw invalid() { return nullptr; }
    static void close(Raw h) {
        wglMakeCurrent(nullptr, nullptr);
        wglDeleteContext(h);
    }
};
struct IconTraits {
    using Raw = HICON;
    static Raw invalid() { return nullptr; }
    static void close(Raw h) { DestroyIcon(h); }
};
struct BitmapTraits {
    using Raw = HBITMAP;
    static Raw invalid() { return nullptr; }
    static void close(Raw h) { DeleteObject(h); }
};
using UniqueWindow = platform::Unique<WindowTraits>;
using UniqueGlContext = platform::Unique<GlContextTraits>;
using UniqueIcon = platform::Unique<IconTraits>;
using UniqueBitmap = platform::Unique<BitmapTraits>;

std::string last_error_text(std::string_view what) {
    return std::string(what) + ": " + platform::os_error_text(int(GetLastError()));
}

// What the window procedure needs; lives in run_window for as long as the window does.
struct WindowState {
    RepaintScheduler* scheduler = nullptr;
    FrameDriver* driver = nullptr;  // set while frames are drawn
    const DisplayQuery* displays = nullptr;
    HMONITOR monitor = nullptr;     // the one `metrics` were read from
    ui::ScreenMetrics metrics;
    float min_inner_width = 0, min_inner_height = 0;  // points
    bool has_imgui = false;
    bool is_close_requested = false;
    WPARAM quit_code = 0;  // the last non-zero code of a WM_QUIT that ended the loop
    // While the user drags the window's border, Windows runs its own modal loop and ours
    // waits; frames are then drawn from the window procedure.
    bool is_sizing = false;
    std::function<void()> draw_now;
};

// The outer size of a window whose client area is `width` x `height` points at `dpi`.
SIZE outer_size(float width, float height, UINT dpi) {
    const float scale = float(dpi) / USER_DEFAULT_SCREEN_DPI;
    RECT rect{0, 0, LONG(std::lround(width * scale)), LONG(std::lround(height * scale))};
    AdjustWindowRectExForDpi(&rect, WINDOW_STYLE, FALSE, WINDOW_EX_STYLE, dpi);
    return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

float dpi_scale(UINT dpi) { return float(dpi) / USER_DEFAULT_SCREEN_DPI; }

// The next frame is drawn for the window's screen as it now is: the monitor it is on, with that
// monitor's refresh interval (1/60 s when the system does not say), at `scale`.
void follow_screen(WindowState& state, HWND hwnd, float scale) {
    state.monitor = state.displays->monitor_of(hwnd);
    const float refresh = state.displays->refresh_seconds(state.monitor);
    state.metrics = ui::ScreenMetrics{scale, refresh > 0.0f ? refresh : 1.0f / 60.0f};
    if (state.driver) state.driver->set_metrics(state.metrics);
}

bool is_input_message(UINT msg) {
    if (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) return true;
    if (msg >= WM_KEYFIRST && msg <= WM_KEYLAST) return true;
    switch (msg) {
        case WM_MOUSELEAVE: case WM_SETFOCUS: case WM_KILLFOCUS: case WM_SIZE:
        case WM_DPICHANGED: case WM_ACTIVATE: case WM_CAPTURECHANGED:
            return true;
        default:
            return false;
    }
}

LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* state = reinterpret_cast<WindowState*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (state == nullptr) return DefWindowProcW(hwnd, msg, wparam, lparam);

    if (state->has_imgui && ImGui_ImplWin32_WndProcHandler(hwnd, msg, wparam, lparam)) return TRUE;
    if (is_input_message(msg)) state->scheduler->note_input();
    switch (msg) {
        case WM_WAKE:
            return 0;
        case WM_PAINT:
            ValidateRect(hwnd, nullptr);
            state->scheduler->note_input();
            if (state->is_sizing && state->draw_now) state->draw_now();
            return 0;
        case WM_ENTERSIZEMOVE:
        case WM_EXITSIZEMOVE:
            state->is_sizing = msg == WM_ENTERSIZEMOVE;
            return 0;
        case WM_WINDOWPOSCHANGED:
            // Moved by any means (a drag, keyboard snapping, another program): on another
            // monitor, the refresh interval is that monitor's. A new scale comes as WM_DPICHANGED.
            if (state->displays->monitor_of(hwnd) != state->monitor) {
                follow_screen(*state, hwnd, state->metrics.dpi_scale);
            }
            return DefWindowProcW(hwnd, msg, wparam, lparam);  // sends WM_MOVE and WM_SIZE
        case WM_DISPLAYCHANGE:
            follow_screen(*state, hwnd, state->metrics.dpi_scale);
            return DefWindowProcW(hwnd, msg, wparam, lparam);
        case WM_ERASEBKGND:
            return 1;  // the frame paints every pixel
        case WM_GETMINMAXINFO: {
            const SIZE min = outer_size(state->min_inner_width, state->min_inner_height, GetDpiForWindow(hwnd));
            auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
            info->ptMinTrackSize = POINT{min.cx, min.cy};
            return 0;
        }
        case WM_DPICHANGED: {
            // Fonts and sizes follow before the next frame; the window takes the rectangle the
            // system suggests for the new scale.
            follow_screen(*state, hwnd, dpi_scale(LOWORD(wparam)));
            const auto* suggested = reinterpret_cast<const RECT*>(lparam);
            SetWindowPos(hwnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                         suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case WM_CLOSE:
            state->is_close_requested = true;  // the loop ends, then the window is destroyed
            return 0;
        default:
            return DefWindowProcW(hwnd, msg, wparam, lparam);
    }
}

// An icon from straight-alpha RGBA rows: a top-down 32-bit DIB with an all-clear mask.
UniqueIcon make_icon(const std::uint8_t* rgba, int size) {
    BITMAPV5HEADER header{};
    header.bV5Size = sizeof header;
    header.bV5Width = size;
    header.bV5Height = -size;  // top-down
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    header.bV5RedMask = 0x00ff0000;
    header.bV5GreenMask = 0x0000ff00;
    header.bV5BlueMask = 0x000000ff;
    header.bV5AlphaMask = 0xff000000;
    void* bits = nullptr;
    UniqueBitmap colour(CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(&header), DIB_RGB_COLORS,
                                         &bits, nullptr, 0));
    if (!colour) return UniqueIcon();
    auto* out = static_cast<std::uint8_t*>(bits);
    for (int i = 0; i < size * size; ++i) {
        out[i * 4 + 0] = rgba[i * 4 + 2];
        out[i * 4 + 1] = rgba[i * 4 + 1];
        out[i * 4 + 2] = rgba[i * 4 + 0];
        out[i * 4 + 3] = rgba[i * 4 + 3];
    }
    const std::vector<std::uint8_t> clear_mask(std::size_t((size + 15) / 16 * 2 * size), 0);
    UniqueBitmap mask(CreateBitmap(size, size, 1, 1, clear_mask.data()));
    if (!mask) return UniqueIcon();
    ICONINFO info{TRUE, 0, 0, mask.get(), colour.get()};
    return UniqueIcon(CreateIconIndirect(&info));
}

// Our WGL set-up: a double-buffered RGBA pixel format and a plain context, which Mesa's
// llvmpipe under Wine serves with OpenGL 4.5 (compatibility); ImGui needs 3.0.
Result<UniqueGlContext> create_gl_context(HDC dc) {
    PIXELFORMATDESCRIPTOR format{};
    format.nSize = sizeof format;
    format.nVersion = 1;
    format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    format.iPixelType = PFD_TYPE_RGBA;
    format.cColorBits = 32;
    format.cAlphaBits = 8;
    format.iLayerType = PFD_MAIN_PLANE;
    const int index = ChoosePixelFormat(dc, &format);
    if (index == 0) return Failure{last_error_text("no usable OpenGL pixel format")};
    if (!SetPixelFormat(dc, index, &format)) return Failure{last_error_text("could not set the OpenGL pixel format")};
    UniqueGlContext context(wglCreateContext(dc));
    if (!context) return Failure{last_error_text("could not create the OpenGL context")};
    if (!wglMakeCurrent(dc, context.get())) return Failure{last_error_text("could not use the OpenGL context")};
    return context;
}

// ImGui's two backends for the scope, shut down in reverse.
class ImGuiBackends {
public:
    ImGuiBackends(HWND hwnd, WindowState& state) : state_(state) {
        has_platform_ = ImGui_ImplWin32_Init(hwnd);
        has_renderer_ = has_platform_ && ImGui_ImplOpenGL3_Init(nullptr);
        state_.has_imgui = has_platform_;
    }
    ~ImGuiBackends() {
        state_.has_imgui = false;
        if (has_renderer_) ImGui_ImplOpenGL3_Shutdown();
        if (has_platform_) ImGui_ImplWin32_Shutdown();
    }
    ImGuiBackends(const ImGuiBackends&) = delete;
    ImGuiBackends& operator=(const ImGuiBackends&) = delete;
    bool is_ready() const { return has_renderer_; }

private:
    WindowState& state_;
    bool has_platform_ = false;
    bool has_renderer_ = false;
};

// Waits until input arrives or the next frame is due, then handles every queued message.
void wait_and_dispatch(const RepaintScheduler& scheduler, WindowState& state) {
    const std::optional<std::chrono::nanoseconds> wait = scheduler.time_until_frame();
    DWORD timeout = INFINITE;
    if (wait) timeout = DWORD(std::chrono::ceil<std::chrono::milliseconds>(*wait).count());
    if (timeout != 0) MsgWaitForMultipleObjectsEx(0, nullptr, timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            state.is_close_requested = true;
            if (msg.wParam != 0) state.quit_code = msg.wParam;  // a failure stays one
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void draw_frame(HWND hwnd, HDC dc, FrameDriver& driver) {
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplWin32_NewFrame();
    const ClearColour clear = driver.build_ui();
    RECT client{};
    GetClientRect(hwnd, &client);
    glViewport(0, 0, client.right - client.left, client.bottom - client.top);
    glClearColor(clear.r, clear.g, clear.b, clear.a);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    SwapBuffers(dc);
    driver.end_frame();
}

void upload_fonts() {
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    ImGui_ImplOpenGL3_CreateFontsTexture();
}

Result<WindowStats> run_loop(HWND hwnd, HDC dc, WindowState& state,
                             const std::shared_ptr<RepaintScheduler>& repainter, const AppCreator& create_app) {
    ImGuiContextScope imgui;
    ImGuiBackends backends(hwnd, state);
    if (!backends.is_ready()) return Failure{"could not set up the ImGui backends for OpenGL"};

    ui::Screen screen;
    GLint max_texture_size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_texture_size);
    screen.set_max_texture_size(max_texture_size);  // a larger font texture would not upload
    screen.install(state.metrics);  // the look comes before the application object
    std::unique_ptr<Application> app = create_app(CreationContext{repainter});
    FrameDriver driver(*app, screen, system_clock(), &upload_fonts);
    state.driver = &driver;
    state.draw_now = [&] { draw_frame(hwnd, dc, driver); };

    ShowWindow(hwnd, SW_SHOWDEFAULT);
    repainter->note_input();  // the first frames
    while (!state.is_close_requested) {
        wait_and_dispatch(*repainter, state);
        if (state.is_close_requested) break;
        if (repainter->take_frame()) draw_frame(hwnd, dc, driver);
    }
    state.draw_now = nullptr;
    state.driver = nullptr;
    driver.close();
    // PostQuitMessage(0) is an ordinary end; any other code, from whatever posted it, is a failure.
    if (state.quit_code != 0) {
        return Failure{"the event loop ended with code " + std::to_string(static_cast<int>(state.quit_code))};
    }
    return WindowStats{driver.frames_drawn()};
}

HMONITOR system_monitor_of(HWND hwnd) { return MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST); }

float system_refresh_seconds(HMONITOR monitor) {
    MONITORINFOEXW info{};
    info.cbSize = sizeof info;
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    if (GetMonitorInfoW(monitor, &info) && EnumDisplaySettingsW(info.szDevice, ENUM_CURRENT_SETTINGS, &mode) &&
        mode.dmDisplayFrequency > 1) {
        return 1.0f / float(mode.dmDisplayFrequency);
    }
    return 0.0f;
}

}  // namespace

const DisplayQuery& system_displays() {
    static const DisplayQuery displays{&system_monitor_of, &system_refresh_seconds};
    return displays;
}

Result<WindowStats> run_window(std::string_view app_name, const WindowOptions& options,
                               const AppCreator& create_app) {
    return run_window(app_name, options, create_app, system_displays());
}

Result<WindowStats> run_window(std::string_view app_name, const WindowOptions& options,
                               const AppCreator& create_app, const DisplayQuery& displays) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    const std::wstring class_name = platform::to_wide(app_name);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    // CS_OWNDC: the GL context keeps using the window's one DC; a resize repaints it all.
    window_class.style = CS_OWNDC | CS_HREDRAW | CS_VREDRAW;
    window_class.lpfnWndProc = &window_proc;
    window_class.hInstance = instance;
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    window_class.lpszClassName = class_name.c_str();
    if (RegisterClassExW(&window_class) == 0) return Failure{last_error_text("could not register the window class")};

    // Declared before the window, which uses them until it is destroyed.
    UniqueIcon icon;
    if (options.icon_rgba != nullptr) icon = make_icon(options.icon_rgba, options.icon_size);
    auto scheduler = std::make_shared<RepaintScheduler>(system_clock());
    WindowState state;
    state.scheduler = scheduler.get();
    state.displays = &displays;
    state.min_inner_width = options.min_inner_width;
    state.min_inner_height = options.min_inner_height;
    const std::wstring title = platform::to_wide(options.title);
    // Created hidden at the default size, then sized for the DPI of the monitor it landed on.
    UniqueWindow window(CreateWindowExW(WINDOW_EX_STYLE, class_name.c_str(), title.c_str(),
                                        WINDOW_STYLE, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                        nullptr, nullptr, instance, &state));
    if (!window) return Failure{last_error_text("could not create the window")};
    const HWND hwnd = window.get();
    follow_screen(state, hwnd, dpi_scale(GetDpiForWindow(hwnd)));
    const SIZE size = outer_size(options.inner_width, options.inner_height, GetDpiForWindow(hwnd));
    SetWindowPos(hwnd, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

    if (icon) {
        SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon.get()));
        SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon.get()));
    }

    const HDC dc = GetDC(hwnd);  // owned by the window (CS_OWNDC)
    Result<UniqueGlContext> gl = create_gl_context(dc);
    if (!gl.ok()) return Failure{gl.error};

    scheduler->set_wake([hwnd] { PostMessageW(hwnd, WM_WAKE, 0, 0); });
    Result<WindowStats> result = run_loop(hwnd, dc, state, scheduler, create_app);
    // Update threads may still hold the scheduler; from here on their requests wake nothing.
    scheduler->set_wake(nullptr);
    return result;
}

}  // namespace tirzel
