// The layout helpers and widgets the page is built from, each with ImGui's shape: a label (and a
// pointer) in, true back on a click or change. Sizes are in points and scale with the look.
#pragma once

#include <optional>
#include <string_view>

#include "imgui.h"
#include "ui/theme.h"

namespace tirzel::ui {

struct TextStyle {
    std::optional<Colour> colour;  // wins over `strong`
    TextSize size = TextSize::body;
    bool strong = false;
};

// The strong mark in the dark look's emphasised colour, at a given size.
inline constexpr TextStyle strong(TextSize size = TextSize::body) {
    return TextStyle{std::nullopt, size, true};
}

// A label that wraps at the right edge of the area it stands in.
void label(std::string_view text, const TextStyle& style = {});

// Buttons; true on a click or the keyboard activation of the focused button.
bool button(const char* text, const TextStyle& style = {});
bool small_button(const char* text);
bool checkbox(const char* text, bool* value);

// Shows `text` in a tooltip while the last widget is hovered.
void hover_text(std::string_view text);

// Empty vertical space.
void space(float height);


// A frame drawn around the widgets drawn during its lifetime: a stroke, corner
// radius and inner margin, no fill. `widen` stretches it to the available width.
struct FrameStyle {
    Colour border = BORDER;
    float border_width = BORDER_WIDTH;
    float radius = CORNER_RADIUS;
    ImVec2 margin{6.0f, 6.0f};
    bool widen = false;
};
class Frame {
public:
    explicit Frame(const FrameStyle& style);
    ~Frame();
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

private:
    FrameStyle style_;
    ImVec2 start_;
    float right_;
};

// The standard frame around a group of widgets, optionally with its border colour replaced.
inline FrameStyle group_frame_style(std::optional<Colour> border = {}) {
    FrameStyle style;
    style.border = border.value_or(BORDER);
    style.widen = true;
    return style;
}

// Widgets laid out left to right, each centred vertically on its line. With `wrap`, a widget
// that no longer fits starts a new line. Call next() before each widget. Sizes are those of
// the previous frame, so a change of size settles one frame later; the row asks for that frame.
class Row {
public:
    Row(const char* str_id, bool wrap);
    ~Row();
    Row(const Row&) = delete;
    Row& operator=(const Row&) = delete;

    void next();

private:
    void finish_item();

    ImGuiID id_;
    bool wrap_;
    ImVec2 origin_;
    float right_;
    float spacing_;
    float x_;
    float line_top_;
    float line_height_ = 0.0f;   // measured this frame, current line
    float bottom_;
    float max_x_;
    int index_ = -1;
    int line_ = 0;
    bool in_item_ = false;
    bool line_empty_ = true;
};

// Eased position 0..1 of a boolean that glides toward `on` over 0.2 s (cubic-out) at any steady
// frame rate from 20 per second up; a step after a wait is at most one refresh interval. The
// first sight of `id` jumps to the target; frames are requested while it moves.
float animate_bool(ImGuiID id, bool on);

// The 40 x 22 switch: the track shows `*on` at once, the knob glides. True on a click (then
// `*on` is inverted).
inline constexpr Colour SWITCH_ON{0, 160, 70};
inline constexpr Colour SWITCH_OFF{70, 70, 70};
bool toggle_switch(const char* str_id, bool* on);

// Widgets ask for one more frame (a moving animation, a layout that changed); the page takes
// the request once per frame and hands it to the repainter.
void request_frame();
bool take_frame_request();

}  // namespace tirzel::ui
