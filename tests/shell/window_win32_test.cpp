// The real Win32 window with its OpenGL context: a WM_DPICHANGED that the window receives leads to
// fonts and sizes at the new scale in the next frame, in the rectangle the message suggests; a
// move to another monitor brings that monitor's refresh interval; a WM_QUIT ends the loop with
// its code; and a text of thousands of distinct characters at 300 % leaves a font texture that
// the driver takes.
#include <windows.h>

#include <GL/gl.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/utf16.h"
#include "shell/window.h"
#include "shell/window_win32.h"
#include "ui/screen.h"
#include "ui/widgets.h"

namespace tirzel {
namespace {

constexpr wchar_t TITLE[] = L"Tirzel window test";
constexpr wchar_t FLOOD_TITLE[] = L"Tirzel flood test";  // ctest may run both tests at once

struct FrameSeen {
    float font_size = 0.0f;
    float item_spacing = 0.0f;
    float screen_scale = 0.0f;
    RECT window{};
};

// What the application saw; it outlives the application, which the window destroys.
struct Record {
    std::vector<FrameSeen> frames;
    RECT suggested{};
};

// The application hooks these tests do not use.
class TestApplication : public Application {
public:
    void before_frame() override {}
    void input_hook(ImGuiIO&) override {}
    ClearColour clear_colour() const override { return {}; }
    void save_state() override {}
    std::chrono::seconds autosave_interval() const override { return std::chrono::seconds(30); }
    bool keep_ui_memory() const override { return true; }
    void on_close() override {}
};

// Draws a label each frame; after its second frame it sends its own window WM_DPICHANGED for
// 120 dpi (125 %) with a rectangle a quarter larger, as the system would on a move to such a
// monitor, and closes the window two frames later.
class DpiChangingApp final : public TestApplication {
public:
    explicit DpiChangingApp(Record& record) : record_(record) {}

    void run_frame() override {
        FrameSeen seen;
        seen.font_size = ImGui::GetFontSize();
        seen.item_spacing = ImGui::GetStyle().ItemSpacing.x;
        seen.screen_scale = ui::Screen::current()->metrics().dpi_scale;
        GetWindowRect(window(), &seen.window);
        record_.frames.push_back(seen);
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::Begin("page");
        ui::label("Отказано в доступе.");
        ImGui::End();
    }
    void after_frame() override {
        const int drawn = int(record_.frames.size());
        if (drawn == CHANGED_AFTER_FRAME) send_dpi_changed();
        if (drawn == CHANGED_AFTER_FRAME + 2) PostMessageW(window(), WM_CLOSE, 0, 0);
    }

private:
    static constexpr int CHANGED_AFTER_FRAME = 2;
    static HWND window() { return FindWindowW(nullptr, TITLE); }

    Record& record_;

    void send_dpi_changed() {
        RECT now{};
        GetWindowRect(window(), &now);
        const LONG width = (now.right - now.left) * 5 / 4, height = (now.bottom - now.top) * 5 / 4;
        record_.suggested = RECT{20, 20, 20 + width, 20 + height};  // fits the test display
        SendMessageW(window(), WM_DPICHANGED, MAKEWPARAM(120, 120), reinterpret_cast<LPARAM>(&record_.suggested));
    }
};

// A window that is closed by a watchdog if it never gets its frames, so the suite cannot hang.
class Watchdog {
public:
    explicit Watchdog(const wchar_t* title, int seconds = 30)
        : thread_([this, title, seconds] {
              for (int i = 0; i < seconds * 10 && !done_; ++i)
                  std::this_thread::sleep_for(std::chrono::milliseconds(100));
              if (!done_) PostMessageW(FindWindowW(nullptr, title), WM_CLOSE, 0, 0);
          }) {}
    ~Watchdog() {
        done_ = true;
        thread_.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::atomic<bool> done_ = false;
    std::thread thread_;
};

TEST(Win32Window, DpiChangeRedrawsAtTheNewScaleInTheSuggestedRectangle) {
    Record record;
    bool app_made = false;
    WindowOptions options;
    options.title = "Tirzel window test";
    Result<WindowStats> run = Failure{"not run"};
    {
        Watchdog watchdog(TITLE);
        run = run_window("TirzelWindowTest", options, [&](const CreationContext&) {
            app_made = true;
            return std::make_unique<DpiChangingApp>(record);
        });
    }
    if (!run.ok() && !app_made) GTEST_SKIP() << "no window here: " << run.error;
    ASSERT_TRUE(run.ok()) << run.error;
    ASSERT_GE(record.frames.size(), 4u) << "the window closed before the frames after the change";
    const FrameSeen& before = record.frames[1];
    const FrameSeen& after = record.frames[2];
    const float scale = before.screen_scale;
    EXPECT_FLOAT_EQ(before.font_size, 13.0f * scale);
    EXPECT_FLOAT_EQ(after.screen_scale, 1.25f);
    EXPECT_FLOAT_EQ(after.font_size, 13.0f * 1.25f) << "the frame right after the message";
    EXPECT_FLOAT_EQ(after.item_spacing, 8.0f * 1.25f);
    EXPECT_EQ(after.window.left, record.suggested.left);
    EXPECT_EQ(after.window.top, record.suggested.top);
    EXPECT_EQ(after.window.right, record.suggested.right);
    EXPECT_EQ(after.window.bottom, record.suggested.bottom);
}

// An application that draws a label every frame, asks for the next frame at once, and after
// frame n (counted from 1) runs step(n) from the list it was given.
class SteppingApp final : public TestApplication {
public:
    using Step = std::function<void(int drawn)>;
    SteppingApp(std::shared_ptr<Repainter> repainter, std::function<void()> on_frame, Step step)
        : repainter_(std::move(repainter)), on_frame_(std::move(on_frame)), step_(std::move(step)) {}

    void run_frame() override {
        on_frame_();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::Begin("page");
        ui::label("frame");
        ImGui::End();
    }
    void after_frame() override {
        step_(++drawn_);
        repainter_->request_repaint();
    }

private:
    std::shared_ptr<Repainter> repainter_;
    std::function<void()> on_frame_;
    Step step_;
    int drawn_ = 0;
};

TEST(Win32Window, MoveToAnotherMonitorBringsItsRefreshInterval) {
    // Wine shows one monitor, so the window sees two through its display query: left of x = 400
    // a 60 Hz one, right of it a 144 Hz one. The window is moved by SetWindowPos, as keyboard
    // snapping or another program would move it: no drag, no change of scale.
    constexpr wchar_t title[] = L"Tirzel monitor test";
    const auto left_monitor = reinterpret_cast<HMONITOR>(std::uintptr_t{0x1001});
    const auto right_monitor = reinterpret_cast<HMONITOR>(std::uintptr_t{0x1002});
    int refresh_reads = 0;
    DisplayQuery displays;
    displays.monitor_of = [&](HWND hwnd) {
        RECT rect{};
        GetWindowRect(hwnd, &rect);
        return rect.left < 400 ? left_monitor : right_monitor;
    };
    displays.refresh_seconds = [&](HMONITOR monitor) {
        ++refresh_reads;
        return monitor == right_monitor ? 1.0f / 144.0f : 1.0f / 60.0f;
    };
    struct Seen { float frame_seconds; int refresh_reads; };
    std::vector<Seen> frames;
    auto move_to = [&](int x) {
        SetWindowPos(FindWindowW(nullptr, title), nullptr, x, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    };
    bool app_made = false;
    WindowOptions options;
    options.title = "Tirzel monitor test";
    Result<WindowStats> run = Failure{"not run"};
    {
        Watchdog watchdog(title);
        run = run_window("TirzelMonitorTest", options, [&](const CreationContext& context) {
            app_made = true;
            return std::make_unique<SteppingApp>(
                context.repainter, [&] { frames.push_back({ui::frame_seconds(), refresh_reads}); },
                [&](int drawn) {
                    if (drawn == 1) move_to(10);
                    if (drawn == 3) move_to(500);   // onto the other monitor
                    if (drawn == 5) move_to(600);   // within it
                    if (drawn == 7) PostMessageW(FindWindowW(nullptr, title), WM_CLOSE, 0, 0);
                });
        }, displays);
    }
    if (!run.ok() && !app_made) GTEST_SKIP() << "no window here: " << run.error;
    ASSERT_TRUE(run.ok()) << run.error;
    ASSERT_GE(frames.size(), 7u) << "the window closed before the moves were seen";
    EXPECT_FLOAT_EQ(frames[1].frame_seconds, 1.0f / 60.0f) << "on the left monitor";
    EXPECT_FLOAT_EQ(frames[3].frame_seconds, 1.0f / 144.0f) << "the frame right after the move";
    EXPECT_FLOAT_EQ(frames[5].frame_seconds, 1.0f / 144.0f);
    EXPECT_EQ(frames[5].refresh_reads, frames[3].refresh_reads) << "read again only on another monitor";
}

TEST(Win32Window, QuitMessageEndsTheLoopAndANonZeroCodeIsAFailure) {
    // PostQuitMessage(0) ends the program as closing does; any other code, posted by whatever
    // code runs on the thread or by another program, comes back as the failure "Error: " shows.
    struct Case { const char* name; int code; const char* error; };
    const Case cases[] = {{"zero", 0, nullptr},
                          {"seven", 7, "the event loop ended with code 7"},
                          {"minus_one", -1, "the event loop ended with code -1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = std::string("TirzelQuitTest_") + c.name;
        const std::wstring title(name.begin(), name.end());
        WindowOptions options;
        options.title = name;
        bool app_made = false;
        int frames = 0;
        Result<WindowStats> run = Failure{"not run"};
        {
            Watchdog watchdog(title.c_str());
            run = run_window(name, options, [&](const CreationContext& context) {
                app_made = true;
                return std::make_unique<SteppingApp>(context.repainter, [&] { ++frames; }, [&](int drawn) {
                    if (drawn == 2) PostQuitMessage(c.code);
                });
            });
        }
        if (!run.ok() && !app_made) GTEST_SKIP() << "no window here: " << run.error;
        EXPECT_EQ(frames, 2) << "the loop ends at the message";
        if (c.error == nullptr) {
            EXPECT_TRUE(run.ok()) << run.error;
        } else {
            ASSERT_FALSE(run.ok());
            EXPECT_EQ(run.error, c.error);
        }
    }
}

// What the flood's window saw after its last frame.
struct TextureSeen {
    int frames = 0;
    float screen_scale = 0.0f;
    int atlas_width = 0, atlas_height = 0;        // ImGui's atlas
    int texture_width = 0, texture_height = 0;    // the texture the driver holds
    int driver_limit = 0;                         // GL_MAX_TEXTURE_SIZE
    int side_limit = 0;
    std::size_t crowded = 0, unavailable = 0;
    unsigned char square[4] = {};                 // a pixel of the white square, read back
};

// Draws a white square and a text of 6000 distinct ideographs; after its first frame it moves
// itself to 288 dpi (300 %). Once the fonts have settled it reads the font texture's size from
// the driver and a pixel of the square from the frame, then closes.
class IdeographFloodApp final : public TestApplication {
public:
    IdeographFloodApp(TextureSeen& seen, std::shared_ptr<Repainter> repainter)
        : seen_(seen), repainter_(std::move(repainter)) {
        for (int i = 0; i < 6000; ++i) append_utf8(flood_, char32_t(0x4E00 + i));
    }

    void run_frame() override {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
        ui::label("Update check failed: " + flood_);
        ImGui::End();
        // Drawn with the atlas's white pixel, as every filled shape of the page is.
        ImGui::GetForegroundDrawList()->AddRectFilled(ImVec2(0, 0), ImVec2(SQUARE, SQUARE), IM_COL32_WHITE);
        pending_frame_ |= ui::take_frame_request();
    }
    ClearColour clear_colour() const override { return {0.0f, 0.0f, 0.4f, 1.0f}; }
    void after_frame() override {
        ++seen_.frames;
        if (seen_.frames == 1) {
            RECT now{};
            GetWindowRect(window(), &now);
            SendMessageW(window(), WM_DPICHANGED, MAKEWPARAM(288, 288), reinterpret_cast<LPARAM>(&now));
        }
        const bool settled = seen_.frames > 2 && !pending_frame_;
        pending_frame_ = false;
        if (settled || seen_.frames >= 40) {
            record();
            PostMessageW(window(), WM_CLOSE, 0, 0);
        } else {
            repainter_->request_repaint();
        }
    }

private:
    static constexpr float SQUARE = 24.0f;
    static HWND window() { return FindWindowW(nullptr, FLOOD_TITLE); }

    void record() {
        const ui::Screen& screen = *ui::Screen::current();
        const ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
        seen_.screen_scale = screen.metrics().dpi_scale;
        seen_.atlas_width = atlas.TexWidth;
        seen_.atlas_height = atlas.TexHeight;
        seen_.side_limit = screen.atlas_side_limit();
        seen_.crowded = screen.crowded().size();
        seen_.unavailable = screen.unavailable().size();
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &seen_.driver_limit);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(reinterpret_cast<std::intptr_t>(atlas.TexID)));
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &seen_.texture_width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &seen_.texture_height);
        RECT client{};
        GetClientRect(window(), &client);
        // Wine's OpenGL over X swaps by copying: the back buffer still holds the frame just shown.
        glReadBuffer(GL_BACK);
        glReadPixels(int(SQUARE) / 2, client.bottom - int(SQUARE) / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, seen_.square);
    }

    TextureSeen& seen_;
    std::shared_ptr<Repainter> repainter_;
    std::string flood_;
    bool pending_frame_ = false;
};

TEST(Win32Window, TextOfThousandsOfCharactersAtThreeHundredPercentStillDrawsThePage) {
    TextureSeen seen;
    bool app_made = false;
    WindowOptions options;
    options.title = "Tirzel flood test";
    Result<WindowStats> run = Failure{"not run"};
    {
        Watchdog watchdog(FLOOD_TITLE, 120);
        run = run_window("TirzelFloodTest", options, [&](const CreationContext& context) {
            app_made = true;
            return std::make_unique<IdeographFloodApp>(seen, context.repainter);
        });
    }
    if (!run.ok() && !app_made) GTEST_SKIP() << "no window here: " << run.error;
    ASSERT_TRUE(run.ok()) << run.error;
    ASSERT_GT(seen.frames, 2) << "closed before the fonts settled";
    EXPECT_FLOAT_EQ(seen.screen_scale, 3.0f);
    EXPECT_GT(seen.crowded, 0u) << "the flood filled the atlas (a CJK font was found: "
                                << seen.unavailable << " characters had none)";
    EXPECT_EQ(seen.side_limit, std::min(seen.driver_limit, ui::ATLAS_MAX_SIDE));
    EXPECT_LE(seen.atlas_width, seen.side_limit);
    EXPECT_LE(seen.atlas_height, seen.side_limit);
    EXPECT_EQ(seen.texture_width, seen.atlas_width) << "the driver took the texture";
    EXPECT_EQ(seen.texture_height, seen.atlas_height);
    EXPECT_GE(seen.square[0], 240) << "the white square is drawn white, not black";
    EXPECT_GE(seen.square[1], 240);
    EXPECT_GE(seen.square[2], 240);
}


}  // namespace
}  // namespace tirzel
