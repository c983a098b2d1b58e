// The platform-independent half of a frame, run headless: the application's calls in their
// order around ImGui's frame, autosave piggybacking on frames, and closing.
#include "shell/frame.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <string>
#include <vector>

#include "ui/widgets.h"

namespace tirzel {
namespace {

using namespace std::chrono_literals;

// Runs the frame driver without a window or renderer and checks what it does around each ImGui
// frame. The recording application notes the calls it gets and the values it sees while drawing,
// the fake clock moves only when a test advances it, and a callback counts the texture uploads.
// Tests change the text, scale or time, call draw_frame, and then look at those records. A change
// made between frames shows its effect in a later draw_frame, so the number of frames drawn before
// each check matters.
class FakeClock final : public Clock {
public:
    Instant now() const override { return now_; }
    void advance(std::chrono::nanoseconds step) { now_ += step; }

private:
    Instant now_{5'000'000'000};
};

// Records each call, and whether ImGui was inside a frame at the time.
class RecordingApp final : public Application {
public:
    std::vector<std::string> calls;

    void before_frame() override { record("before_frame"); }
    void input_hook(ImGuiIO& io) override {
        record("input_hook");
        io.MousePos = ImVec2(12, 34);  // the hook's change must reach this frame
    }
    void run_frame() override {
        record("run_frame");
        // Copied while the frame is open, so a test can check after the frame what the page saw
        // during it.
        mouse_seen = ImGui::GetIO().MousePos;
        font_size_seen = ImGui::GetFontSize();
        item_spacing_seen = ImGui::GetStyle().ItemSpacing.x;
        ImGui::Begin("page");
        ui::label(text);
        ImGui::End();
    }
    ClearColour clear_colour() const override { return {0.1f, 0.2f, 0.3f, 0.4f}; }
    void after_frame() override { record("after_frame"); }
    void save_state() override { record("save_state"); }
    std::chrono::seconds autosave_interval() const override { return 30s; }
    bool keep_ui_memory() const override { return true; }
    void on_close() override { record("on_close"); }

    ImVec2 mouse_seen;
    float font_size_seen = 0.0f;
    float item_spacing_seen = 0.0f;
    std::string text = "text";

private:
    void record(const std::string& call) {
        // WithinFrameScope is set from NewFrame until the frame ends, so the suffix shows on which
        // side of those calls the driver called the application.
        calls.push_back(call + (GImGui->WithinFrameScope ? " (in frame)" : ""));
    }
};

class FrameDriverTest : public ::testing::Test {
protected:
    FrameDriverTest() {
        ImGuiIO& io = ImGui::GetIO();
        // A platform backend would normally fill in the display size and the time step; without a
        // window the fixture has to.
        io.DisplaySize = ImVec2(860, 700);
        io.DeltaTime = 1.0f / 60.0f;
        io.KeyMap[ImGuiKey_Space] = 32;  // the look turns on keyboard navigation, as a backend maps it
        screen_.install(ui::ScreenMetrics{});
    }

    void draw_frame() {
        const ClearColour clear = driver_.build_ui();
        EXPECT_FLOAT_EQ(clear.a, 0.4f);
        // A failed ASSERT leaves only this helper, so end_frame is skipped but the calling test
        // goes on.
        ASSERT_NE(ImGui::GetDrawData(), nullptr) << "rendered before the clear colour is asked for";
        driver_.end_frame();
    }

    // Members are built in this order and destroyed in reverse: the ImGui context comes first
    // because the others use it, and the driver last because it refers to the application, screen
    // and clock.
    ImGuiContextScope imgui_;
    FakeClock clock_;
    RecordingApp app_;
    ui::Screen screen_;
    int uploads_ = 0;
    // As the OpenGL backend does: the atlas's pixels as RGBA, beside its alpha copy.
    FrameDriver driver_{app_, screen_, clock_, [this] {
                            ++uploads_;
                            unsigned char* pixels = nullptr;
                            int width = 0, height = 0;
                            ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
                        }};
};

TEST_F(FrameDriverTest, PersistsNothingOfImGui) {
    EXPECT_EQ(ImGui::GetIO().IniFilename, nullptr);
    EXPECT_EQ(ImGui::GetIO().LogFilename, nullptr);
}

TEST_F(FrameDriverTest, CallsTheApplicationInOrderAroundImGuisFrame) {
    draw_frame();
    const std::vector<std::string> expected = {"before_frame", "input_hook", "run_frame (in frame)",
                                               "after_frame"};
    EXPECT_EQ(app_.calls, expected);
    EXPECT_EQ(app_.mouse_seen.x, 12);
    EXPECT_EQ(app_.mouse_seen.y, 34);
    EXPECT_EQ(driver_.frames_drawn(), 1u);
}

TEST_F(FrameDriverTest, AutosavesOnTheFirstFrameAfterTheInterval) {
    struct Step {
        std::chrono::nanoseconds advance;
        bool expect_save;
    };
    // The first four steps add up to 0 + 29 + 0.999 + 0.001 = 30 s, which saves. The next save
    // comes 10 + 25 = 35 s later, because at 10 s the interval had not yet passed again.
    const Step steps[] = {
        {0s, false}, {29s, false}, {999ms, false}, {1ms, true},  // exactly 30 s after the start
        {10s, false}, {25s, true},                               // counted from the last save
    };
    int frame = 0;
    for (const Step& step : steps) {
        clock_.advance(step.advance);
        app_.calls.clear();
        draw_frame();
        // save_state has to be the last call of the frame, after after_frame; anywhere else it
        // would not count as saved here.
        const bool saved = !app_.calls.empty() && app_.calls.back() == "save_state";
        EXPECT_EQ(saved, step.expect_save) << "frame " << frame;
        ++frame;
    }
    EXPECT_EQ(driver_.frames_drawn(), 6u);
}

TEST_F(FrameDriverTest, NewScaleGivesFontsAndSizesOfThatScaleOnTheNextFrame) {
    draw_frame();
    EXPECT_FLOAT_EQ(app_.font_size_seen, 13.0f);
    driver_.set_metrics(ui::ScreenMetrics{2.0f, 1.0f / 120.0f});
    EXPECT_EQ(uploads_, 0) << "nothing changes inside a frame";
    draw_frame();
    EXPECT_FLOAT_EQ(app_.font_size_seen, 26.0f);
    // Spacing grows with the font: 16 at scale 2 is 8 at scale 1, as 26 is twice 13.
    EXPECT_FLOAT_EQ(app_.item_spacing_seen, 16.0f);
    EXPECT_FLOAT_EQ(ui::frame_seconds(), 1.0f / 120.0f);
    EXPECT_EQ(uploads_, 1) << "the renderer gets the rebuilt atlas";
    draw_frame();
    EXPECT_EQ(uploads_, 1) << "no rebuild without a change";
}

TEST_F(FrameDriverTest, TextWithNewCharactersGetsThemUploadedBeforeTheNextFrame) {
    draw_frame();
    app_.text = "Отказано в доступе.";
    draw_frame();
    // The frame that first shows the new characters is drawn without an upload; the next one
    // brings their glyphs.
    EXPECT_EQ(uploads_, 0);
    draw_frame();
    EXPECT_EQ(uploads_, 1);
    // The NoFallback lookup returns null for a missing glyph, where FindGlyph would return the
    // substitute and hide the failure.
    for (const char32_t c : std::u32string(U"Отказано")) {
        EXPECT_NE(ImGui::GetIO().FontDefault->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr);
    }
}

// Once the renderer has the texture, the atlas keeps neither copy of its pixels (at 300 % with
// many characters they are up to 16 MB of alpha and 64 MB of RGBA); the fonts stay usable.
TEST_F(FrameDriverTest, AtlasKeepsNoPixelsOnceTheRendererHasThem) {
    const ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    ASSERT_NE(atlas.TexPixelsAlpha8, nullptr) << "built by the screen, for the backend's first upload";
    draw_frame();
    EXPECT_EQ(atlas.TexPixelsAlpha8, nullptr);
    app_.text = "Отказано в доступе.";
    // Scale and text change together but need two frames: the first applies the scale and meets
    // the new characters, the second adds them.
    driver_.set_metrics(ui::ScreenMetrics{3.0f, 1.0f / 60.0f});
    draw_frame();
    draw_frame();
    ASSERT_EQ(uploads_, 2) << "the new scale, then the new characters";
    EXPECT_EQ(atlas.TexPixelsAlpha8, nullptr);
    EXPECT_EQ(atlas.TexPixelsRGBA32, nullptr);
    // The alpha copy alone takes one byte per pixel, width times height, so a smaller total means
    // that no pixel copy is counted.
    EXPECT_LT(screen_.font_memory(), std::size_t(atlas.TexWidth) * std::size_t(atlas.TexHeight))
        << "glyph tables only";
    EXPECT_NE(ImGui::GetIO().FontDefault->FindGlyphNoFallback(static_cast<ImWchar>(U'О')), nullptr);
    EXPECT_FLOAT_EQ(app_.font_size_seen, 13.0f * 3.0f);
}

TEST_F(FrameDriverTest, CloseTellsTheApplicationThenSaves) {
    draw_frame();
    // Drops the calls of the frame just drawn, so the list below also shows that closing draws no
    // further frame.
    app_.calls.clear();
    driver_.close();
    const std::vector<std::string> expected = {"on_close", "save_state"};
    EXPECT_EQ(app_.calls, expected);
}

}  // namespace
}  // namespace tirzel
