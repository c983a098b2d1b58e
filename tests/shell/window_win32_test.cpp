// The real Win32 window with its OpenGL context: a WM_DPICHANGED that the window receives leads to
// fonts and sizes at the new scale in the next frame, in the rectangle the message suggests.
#include <windows.h>

#include <gtest/gtest.h>
#include <imgui.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "shell/window.h"
#include "ui/screen.h"
#include "ui/widgets.h"

namespace tirzel {
namespace {

constexpr wchar_t TITLE[] = L"Tirzel window test";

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

// Draws a label each frame; after its second frame it sends its own window WM_DPICHANGED for
// 120 dpi (125 %) with a rectangle a quarter larger, as the system would on a move to such a
// monitor, and closes the window two frames later.
class DpiChangingApp final : public Application {
public:
    explicit DpiChangingApp(Record& record) : record_(record) {}

    void before_frame() override {}
    void input_hook(ImGuiIO&) override {}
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
    ClearColour clear_colour() const override { return {}; }
    void after_frame() override {
        const int drawn = int(record_.frames.size());
        if (drawn == CHANGED_AFTER_FRAME) send_dpi_changed();
        if (drawn == CHANGED_AFTER_FRAME + 2) PostMessageW(window(), WM_CLOSE, 0, 0);
    }
    void save_state() override {}
    std::chrono::seconds autosave_interval() const override { return std::chrono::seconds(30); }
    bool keep_ui_memory() const override { return true; }
    void on_close() override {}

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

TEST(Win32Window, DpiChangeRedrawsAtTheNewScaleInTheSuggestedRectangle) {
    Record record;
    bool app_made = false;
    // A window that never gets its frames must not hang the suite.
    std::atomic<bool> done = false;
    std::thread watchdog([&] {
        for (int i = 0; i < 300 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!done) PostMessageW(FindWindowW(nullptr, TITLE), WM_CLOSE, 0, 0);
    });
    WindowOptions options;
    options.title = "Tirzel window test";
    const Result<WindowStats> run = run_window("TirzelWindowTest", options, [&](const CreationContext&) {
        app_made = true;
        return std::make_unique<DpiChangingApp>(record);
    });
    done = true;
    watchdog.join();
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

}  // namespace
}  // namespace tirzel
