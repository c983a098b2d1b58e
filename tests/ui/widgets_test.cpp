// The toolkit layer on its own: rows, frames, labels and the animated boolean.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ui/page_harness.h"
#include "ui/widgets.h"

namespace tirzel::test {
namespace {

using ui::Row;

TEST(Row, CentresItemsOfDifferentHeightsOnOneLine) {
    PageHarness harness;
    // The row ends when the Row object is destroyed at the end of the lambda, and next() has to be
    // called before each item.
    auto content = [] {
        Row row("##row", false);
        row.next();
        ImGui::Button("tall##a", ImVec2(40.0f, 40.0f));
        row.next();
        ImGui::Button("short##b", ImVec2(40.0f, 10.0f));
        row.next();
        ui::label("text");
    };
    // Drawn three times before measuring, so a layout that depends on sizes from an earlier frame
    // has come to rest.
    for (int i = 0; i < 3; ++i) harness.draw(content);
    const ImRect tall = harness.find("tall##a")->rect;
    const ImRect small = harness.find("short##b")->rect;
    const ImRect text = harness.find("text")->rect;
    // Centring means that the button of 10 pixels starts 15 below the top of the one of 40, not
    // level with it.
    EXPECT_NEAR(small.GetCenter().y, tall.GetCenter().y, 1.0f);
    EXPECT_NEAR(text.GetCenter().y, tall.GetCenter().y, 1.0f);
    EXPECT_LT(tall.Max.x, small.Min.x);
    EXPECT_LT(small.Max.x, text.Min.x);
}

TEST(Row, WrapsOnlyWhenAllowed) {
    struct Case { const char* name; bool wrap; bool expect_two_lines; };
    const Case cases[] = {{"wrapping", true, true}, {"not_wrapping", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // At 200 pixels two buttons of 80 fit on a line and three, 240 without any spacing, do
        // not. The third one therefore has to wrap or run past the edge.
        PageHarness harness(ImVec2(200.0f, 400.0f));
        auto content = [&] {
            {
                // The inner block destroys the Row before the next button is drawn; without it
                // that button would be placed while the row is still open.
                Row row("##row", c.wrap);
                for (const char* text : {"one##1", "two##2", "three##3"}) {
                    row.next();
                    ImGui::Button(text, ImVec2(80.0f, 20.0f));
                }
            }
            ImGui::Button("below##4");
        };
        for (int i = 0; i < 3; ++i) harness.draw(content);
        const ImRect first = harness.find("one##1")->rect;
        const ImRect last = harness.find("three##3")->rect;
        const ImRect below = harness.find("below##4")->rect;
        if (c.expect_two_lines) {
            EXPECT_GT(last.Min.y, first.Max.y);
            EXPECT_LE(harness.find("two##2")->rect.Max.x, 200.0f);
        } else {
            // Without wrapping the third button stays on the first line, even though it reaches
            // beyond the window's right edge.
            EXPECT_FLOAT_EQ(last.Min.y, first.Min.y);
        }
        EXPECT_GT(below.Min.y, last.Max.y) << "the next widget goes below the whole row";
    }
}

TEST(Frame, InsetsContentByItsMarginAndWidensToTheAvailableWidth) {
    PageHarness harness(ImVec2(400.0f, 300.0f));
    ImRect outer;
    ImVec2 start;
    harness.draw([&] {
        // The cursor before the frame is opened is the frame's own upper left corner, from which
        // the margins are measured.
        start = ImGui::GetCursorScreenPos();
        {
            ui::FrameStyle style = ui::group_frame_style();
            ui::Frame frame(style);
            ImGui::Button("inside##1", ImVec2(50.0f, 20.0f));
        }
        // Once the Frame is destroyed it is ImGui's last item, so this reads the outer rectangle.
        // Inside the block it would be the button's.
        outer = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    });
    const ImRect inside = harness.find("inside##1")->rect;
    EXPECT_FLOAT_EQ(inside.Min.x - start.x, 6.0f);
    EXPECT_FLOAT_EQ(inside.Min.y - start.y, 6.0f);
    EXPECT_FLOAT_EQ(outer.Max.y - inside.Max.y, 6.0f);
    // The button is just 50 pixels wide, so the frame's width comes from the space available and
    // not from its content.
    EXPECT_FLOAT_EQ(outer.Max.x, 400.0f - ImGui::GetStyle().WindowPadding.x);
}

TEST(Label, WrapsInsideTheFrameAndReportsColourAndSize) {
    PageHarness harness(ImVec2(300.0f, 400.0f));
    const std::string words = "word word word word word word word word word word word word word";
    harness.draw([&] {
        ui::Frame frame(ui::group_frame_style());
        ui::label(words, {.colour = ui::AMBER, .size = ui::TextSize::small});
    });
    // The wrapped text is still one item, found by its full text, and its rectangle covers all of
    // its lines.
    const SeenItem* text = harness.find(words);
    ASSERT_NE(text, nullptr);
    // 300 pixels less 8 of window padding and 6 of frame margin leave 286 as the right limit; the
    // half pixel allows for rounding.
    EXPECT_LE(text->rect.Max.x, 300.0f - 8.0f - 6.0f + 0.5f);
    EXPECT_GT(text->rect.GetHeight(), 1.5f * 9.0f) << "wrapped onto several lines";
    EXPECT_TRUE(text->has_colour(ui::AMBER));
    EXPECT_FLOAT_EQ(text->font_size, 9.0f);
}

TEST(Label, OwnColourWinsOverStrong) {
    PageHarness harness;
    harness.draw([] {
        // The order of precedence, one label for each step: strong without a colour takes the
        // strong text colour, a colour of its own beats strong, and neither gives the normal text
        // colour.
        ui::label("strong", ui::strong());
        ui::label("both", {.colour = ui::GREEN, .size = ui::TextSize::body, .strong = true});
        ui::label("plain");
    });
    EXPECT_TRUE(harness.find("strong")->has_colour(ui::STRONG_TEXT));
    EXPECT_TRUE(harness.find("both")->has_colour(ui::GREEN));
    EXPECT_TRUE(harness.find("plain")->has_colour(ui::TEXT));
}

// Runs animate_bool once per frame and returns the eased positions.
std::vector<float> animate(PageHarness& harness, const std::vector<bool>& targets, bool* requested_last) {
    std::vector<float> positions;
    for (bool target : targets) {
        harness.draw([&] {
            // The id is the same in each call, so the animation's state lives on in the harness: a
            // second call of animate() continues where the first one stopped.
            positions.push_back(ui::animate_bool(ImGui::GetID("##anim"), target));
            *requested_last = ui::take_frame_request();
        });
    }
    return positions;
}

TEST(AnimateBool, FirstSightJumpsThenGlidesWithCubicOut) {
    PageHarness harness;
    bool requested = false;
    std::vector<bool> targets(20, true);
    // One frame with false places the value at 0, and the 19 frames with true that follow are more
    // than the 12 the travel needs.
    targets[0] = false;
    const std::vector<float> t = animate(harness, targets, &requested);
    EXPECT_EQ(t[0], 0.0f) << "first sight: at rest, no movement";
    // The share of the travel covered by one frame: 1/60 s of 0.2 s is 1/12.
    const float step = (1.0f / 60.0f) / 0.2f;
    for (int k = 1; k < 12; ++k) {
        const float v = std::min(k * step, 1.0f);
        // Progress grows evenly and the easing is applied on top of it. For k = 1, v is 1/12 and
        // the value 1 - (11/12)^3 = 0.230, so the start is fast and the end slow.
        EXPECT_NEAR(t[k], 1.0f - std::pow(1.0f - v, 3.0f), 1e-4f) << "frame " << k;
        EXPECT_GT(t[k], t[k - 1]);
    }
    EXPECT_EQ(t.back(), 1.0f);
    EXPECT_FALSE(requested) << "no frames asked for once at rest";
}

TEST(AnimateBool, TowardOffEasesWithCubeAndAsksForFramesWhileMoving) {
    PageHarness harness;
    bool requested = false;
    // First sight with true puts the value at 1 without movement, so no frame is asked for and the
    // way back starts from the very end.
    animate(harness, {true}, &requested);
    EXPECT_FALSE(requested);
    const std::vector<float> t = animate(harness, {false, false}, &requested);
    const float step = (1.0f / 60.0f) / 0.2f;
    // Toward off the progress falls from 1 and its cube is the value: (11/12)^3 = 0.770, then
    // (10/12)^3 = 0.579. This direction starts fast as well.
    EXPECT_NEAR(t[0], std::pow(1.0f - step, 3.0f), 1e-4f);
    EXPECT_NEAR(t[1], std::pow(1.0f - 2 * step, 3.0f), 1e-4f);
    EXPECT_TRUE(requested);
}

TEST(AnimateBool, SecondCallInOneFrameDoesNotAdvance) {
    PageHarness harness;
    bool requested = false;
    animate(harness, {false}, &requested);
    float first = 0.0f;
    float second = 0.0f;
    harness.draw([&] {
        // Two callers may ask for the same id in one frame. Time moves on once for the frame and
        // not for each call, or the animation would run twice as fast.
        first = ui::animate_bool(ImGui::GetID("##anim"), true);
        second = ui::animate_bool(ImGui::GetID("##anim"), true);
    });
    EXPECT_GT(first, 0.0f);
    EXPECT_EQ(first, second);
}

TEST(AnimateBool, FrameAfterAnIdleWaitStillGlides) {
    // Frames come only on input: the one that carries a key press may follow seconds of
    // nothing. Its step is one frame interval, not the whole wait.
    PageHarness harness;
    bool requested = false;
    animate(harness, {false, false}, &requested);
    // 5 s would be 25 times the whole travel, so a step that used the full interval would end the
    // glide in its first frame.
    ImGui::GetIO().DeltaTime = 5.0f;
    const std::vector<float> after_wait = animate(harness, {true}, &requested);
    ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
    const float step = (1.0f / 60.0f) / 0.2f;
    EXPECT_NEAR(after_wait[0], 1.0f - std::pow(1.0f - step, 3.0f), 1e-4f);
    EXPECT_TRUE(requested) << "still moving";
    // The interval is back at 1/60 s, so the progress must stand at 2/12: one step from the frame
    // after the wait and one from this frame.
    const std::vector<float> next = animate(harness, {true}, &requested);
    EXPECT_NEAR(next[0], 1.0f - std::pow(1.0f - 2 * step, 3.0f), 1e-4f)
        << "the long interval does not carry over";
}

TEST(AnimateBool, PauseInTheMiddleOfAGlideCountsAsOneRefreshInterval) {
    // 30 frames a second on a 60 Hz monitor, then one frame comes late: after the window was
    // dragged for two seconds, or after the fonts were rebuilt for a new text, which costs
    // less than the frame interval. The late frame's step is one refresh interval; the next
    // frames go on at the full frame interval.
    struct Case { const char* name; float late_interval; bool rebuild; };
    // The second interval is about 0.063 s, shorter than two frames of 1/30 s, while the first is
    // 2 s. Both must lead to the same step.
    const Case cases[] = {{"window_dragged", 2.0f, false}, {"font_rebuild", 1.0f / 30.0f + 0.03f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageHarness harness;
        harness.set_metrics(ui::ScreenMetrics{1.0f, 1.0f / 60.0f});
        ImGuiIO& io = ImGui::GetIO();
        io.DeltaTime = 1.0f / 30.0f;
        bool requested = false;
        animate(harness, {false}, &requested);
        // The first step is one refresh interval, then each frame takes its own.
        animate(harness, {true, true}, &requested);
        float third = 0.0f;
        harness.draw([&] {
            third = ui::animate_bool(ImGui::GetID("##anim"), true);
            if (c.rebuild) ui::label("Ж");  // beyond the start ranges: the fonts grow before the next frame
            // Takes the request of this frame, as animate() does, so it is not left over for the
            // next one.
            ui::take_frame_request();
        });
        // Progress after three frames: 1/60 s and twice 1/30 s make 5/60 s, which is 0.417 of the
        // travel, and the eased value is 0.802.
        float v = (1.0f / 60.0f + 2.0f / 30.0f) / 0.2f;
        EXPECT_NEAR(third, 1.0f - std::pow(1.0f - v, 3.0f), 1e-4f);
        // Read before the late frame, because the new letter makes the fonts grow at the start of
        // that frame and not when the label is drawn.
        const int rebuilds = harness.font_rebuilds();
        io.DeltaTime = c.late_interval;
        const float late = animate(harness, {true}, &requested).front();
        ASSERT_EQ(harness.font_rebuilds(), rebuilds + (c.rebuild ? 1 : 0));
        // The late frame adds 1/12, so the progress is 0.5 and the value 0.875. The following
        // frame adds 1/6, which gives 0.667 and 0.963.
        v += (1.0f / 60.0f) / 0.2f;
        EXPECT_NEAR(late, 1.0f - std::pow(1.0f - v, 3.0f), 1e-4f) << "the late frame's step";
        io.DeltaTime = 1.0f / 30.0f;
        const float next = animate(harness, {true}, &requested).front();
        v += (1.0f / 30.0f) / 0.2f;
        EXPECT_NEAR(next, 1.0f - std::pow(1.0f - v, 3.0f), 1e-4f) << "then the frame rate again";
    }
}

TEST(AnimateBool, BelowTwentyFramesASecondStillGlidesInSteps) {
    // At 10 frames a second every step is at most 1/20 s: five frames, not a jump in two.
    PageHarness harness;
    harness.set_metrics(ui::ScreenMetrics{1.0f, 1.0f / 60.0f});
    ImGui::GetIO().DeltaTime = 0.1f;
    bool requested = false;
    animate(harness, {false}, &requested);
    const std::vector<float> t = animate(harness, std::vector<bool>(6, true), &requested);
    // Progress in seconds: 1/60 + 3/20 = 0.167 after the fourth frame, still short of 0.2, and
    // 0.217 after the fifth, which is held at the end. Full steps of 0.1 s would arrive in the
    // third frame.
    EXPECT_LT(t[3], 1.0f);
    EXPECT_EQ(t[4], 1.0f) << "1/60 s, then four steps of 1/20 s";
}

}  // namespace
}  // namespace tirzel::test
