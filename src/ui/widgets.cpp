// The page's widgets on ImGui: labels, buttons, frames, rows, the animated boolean and the
// toggle switch.
#include "ui/widgets.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "imgui_internal.h"
#include "ui/screen.h"

namespace tirzel::ui {

namespace {

constexpr float ANIMATION_SECONDS = 0.2f;
// The longest step of a running glide: below 20 frames per second the knob still shows four
// steps instead of a jump, and travels for longer.
constexpr float LONGEST_STEP_SECONDS = 1.0f / 20.0f;

// The right edge of the area being drawn into: a frame's inner edge, else the window's.
float right_edge() {
    const ImGuiWindow* window = ImGui::GetCurrentWindow();
    const float wrap = window->DC.TextWrapPos;
    if (wrap > 0.0f) return wrap + window->Pos.x - window->Scroll.x;
    return window->WorkRect.Max.x;
}

// Window-local x, as PushTextWrapPos takes it.
float to_local_x(float screen_x) {
    const ImGuiWindow* window = ImGui::GetCurrentWindow();
    return screen_x - window->Pos.x + window->Scroll.x;
}

// Labels are not items to ImGui; the test harness still wants to find them by their text,
// with the colour and font they are drawn in.
void report_label([[maybe_unused]] std::string_view text) {
#ifdef IMGUI_ENABLE_TEST_ENGINE
    ImGuiContext& g = *GImGui;
    const std::string copy(text);
    IMGUI_TEST_ENGINE_ITEM_INFO(ImGui::GetID(copy.c_str()), copy.c_str(), g.LastItemData.StatusFlags);
#endif
}

std::optional<Colour> text_colour(const TextStyle& style) {
    if (style.colour) return style.colour;
    if (style.strong) return STRONG_TEXT;
    return std::nullopt;
}

ImGuiStorage& root_storage() { return ImGui::GetCurrentWindow()->RootWindow->StateStorage; }

ImGuiID frame_request_key() { return ImHashStr("tirzel_frame_request"); }

}  // namespace

void label(std::string_view text, const TextStyle& style) {
    const std::optional<Colour> colour = text_colour(style);
    ImGui::PushFont(font(style.size));
    if (colour) ImGui::PushStyleColor(ImGuiCol_Text, colour->vec4());
    // A text with characters the fonts lack yet gets them before the next frame.
    if (Screen* screen = Screen::current(); screen && screen->note_text(text)) request_frame();
    const bool set_wrap = ImGui::GetCurrentWindow()->DC.TextWrapPos < 0.0f;
    if (set_wrap) ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    report_label(text);
    if (set_wrap) ImGui::PopTextWrapPos();
    if (colour) ImGui::PopStyleColor();
    ImGui::PopFont();
}

bool button(const char* text, const TextStyle& style) {
    const std::optional<Colour> colour = text_colour(style);
    ImGui::PushFont(font(style.size));
    if (colour) ImGui::PushStyleColor(ImGuiCol_Text, colour->vec4());
    const bool clicked = ImGui::Button(text);
    if (colour) ImGui::PopStyleColor();
    ImGui::PopFont();
    return clicked;
}

bool small_button(const char* text) { return ImGui::SmallButton(text); }

bool checkbox(const char* text, bool* value) { return ImGui::Checkbox(text, value); }

void hover_text(std::string_view text) {
    if (!ImGui::IsItemHovered()) return;
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(ImGui::GetFontSize() * 30.0f);
    label(text);
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

void space(float height) {
    const float extra = points(height) - ImGui::GetStyle().ItemSpacing.y;
    ImGui::Dummy(ImVec2(0.0f, std::max(extra, 0.0f)));
}

Frame::Frame(const FrameStyle& style) : style_(style) {
    start_ = ImGui::GetCursorScreenPos();
    right_ = right_edge();
    const ImVec2 margin(points(style_.margin.x), points(style_.margin.y));
    ImGui::SetCursorScreenPos(ImVec2(start_.x + margin.x, start_.y + margin.y));
    ImGui::BeginGroup();
    ImGui::PushTextWrapPos(to_local_x(right_ - margin.x));
}

Frame::~Frame() {
    ImGui::PopTextWrapPos();
    ImGui::EndGroup();
    const ImVec2 margin(points(style_.margin.x), points(style_.margin.y));
    const ImVec2 inner_max = ImGui::GetItemRectMax();
    ImVec2 max(inner_max.x + margin.x, inner_max.y + margin.y);
    if (style_.widen) max.x = std::max(max.x, right_);
    ImGui::GetWindowDrawList()->AddRect(start_, max, style_.border.u32(), points(style_.radius),
                                        ImDrawFlags_None, points(style_.border_width));
    ImGui::SetCursorScreenPos(start_);
    ImGui::Dummy(ImVec2(max.x - start_.x, max.y - start_.y));
}

namespace {

enum class RowKey { item_width, item_height, line_height };

ImGuiID row_key(ImGuiID row, RowKey kind, int n) {
    const int data[2] = {static_cast<int>(kind), n};
    return ImHashData(data, sizeof data, row);
}

// Stores a measured size; a change means this frame was laid out from stale sizes.
void remember(ImGuiID key, float value) {
    ImGuiStorage* storage = ImGui::GetStateStorage();
    if (storage->GetFloat(key, -1.0f) == value) return;
    storage->SetFloat(key, value);
    request_frame();
}

}  // namespace

Row::Row(const char* str_id, bool wrap) : wrap_(wrap) {
    id_ = ImGui::GetID(str_id);
    origin_ = ImGui::GetCursorScreenPos();
    right_ = right_edge();
    spacing_ = ImGui::GetStyle().ItemSpacing.x;
    x_ = origin_.x;
    line_top_ = origin_.y;
    bottom_ = origin_.y;
    max_x_ = origin_.x;
}

Row::~Row() {
    if (in_item_) finish_item();
    remember(row_key(id_, RowKey::line_height, line_), line_height_);
    ImGui::SetCursorScreenPos(origin_);
    ImGui::Dummy(ImVec2(max_x_ - origin_.x, bottom_ - origin_.y));
}

void Row::next() {
    if (in_item_) finish_item();
    ++index_;
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const float width = storage->GetFloat(row_key(id_, RowKey::item_width, index_), 0.0f);
    const float height = storage->GetFloat(row_key(id_, RowKey::item_height, index_), 0.0f);
    if (wrap_ && !line_empty_ && x_ + width > right_) {
        remember(row_key(id_, RowKey::line_height, line_), line_height_);
        line_top_ += line_height_ + ImGui::GetStyle().ItemSpacing.y;
        ++line_;
        line_height_ = 0.0f;
        x_ = origin_.x;
        line_empty_ = true;
    }
    const float line_height =
        std::max(storage->GetFloat(row_key(id_, RowKey::line_height, line_), 0.0f), height);
    ImGui::SetCursorScreenPos(ImVec2(x_, line_top_ + std::floor((line_height - height) * 0.5f)));
    ImGui::BeginGroup();
    in_item_ = true;
}

void Row::finish_item() {
    ImGui::EndGroup();
    in_item_ = false;
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    remember(row_key(id_, RowKey::item_width, index_), max.x - min.x);
    remember(row_key(id_, RowKey::item_height, index_), max.y - min.y);
    x_ = max.x + spacing_;
    line_height_ = std::max(line_height_, max.y - min.y);
    bottom_ = std::max(bottom_, max.y);
    max_x_ = std::max(max_x_, max.x);
    line_empty_ = false;
}

namespace {

// How much of the time since the last frame a glide may take as its step. Frames come only on
// input or on request: the frame that starts a glide may follow an idle wait or the status
// line's half-second repaints, and one in the middle may follow a font rebuild or a window
// dragged for seconds. Those waits count as one refresh interval, so the knob never jumps. The
// frames of a running glide were asked for at once, so their interval is the real frame rate,
// which counts in full: the travel takes its 0.2 s at any steady rate.
float glide_step_limit(bool was_moving, float interval, float previous_interval) {
    const float refresh = frame_seconds();
    const Screen* screen = Screen::current();
    if (!was_moving || (screen != nullptr && screen->fonts_rebuilt())) return refresh;
    if (previous_interval > 0.0f && interval > 2.0f * previous_interval) return refresh;  // a pause
    return std::max(refresh, LONGEST_STEP_SECONDS);
}

}  // namespace

float animate_bool(ImGuiID id, bool on) {
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID frame_key = ImHashStr("animate_bool_frame", 0, id);
    const ImGuiID interval_key = ImHashStr("animate_bool_interval", 0, id);
    const float target = on ? 1.0f : 0.0f;
    float v = storage->GetFloat(id, -1.0f);
    const int frame = ImGui::GetFrameCount();
    const int last_frame = storage->GetInt(frame_key, frame);
    if (v < 0.0f) {
        v = target;
    } else if (last_frame != frame) {
        // Moving in the previous frame, which therefore asked for this one.
        const bool was_moving = v > 0.0f && v < 1.0f && last_frame == frame - 1;
        const float interval = ImGui::GetIO().DeltaTime;
        const float limit = glide_step_limit(was_moving, interval, storage->GetFloat(interval_key, 0.0f));
        storage->SetFloat(interval_key, was_moving ? interval : 0.0f);
        const float step = std::min(interval, limit) / ANIMATION_SECONDS;
        v = on ? std::min(v + step, 1.0f) : std::max(v - step, 0.0f);
    }
    storage->SetFloat(id, v);
    storage->SetInt(frame_key, frame);
    if (v > 0.0f && v < 1.0f) request_frame();
    return on ? 1.0f - std::pow(1.0f - v, 3.0f) : std::pow(v, 3.0f);
}

bool toggle_switch(const char* str_id, bool* on) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return false;
    const ImGuiID id = window->GetID(str_id);
    const ImVec2 pos = window->DC.CursorPos;
    const ImVec2 size(points(40.0f), points(22.0f));
    const ImRect bb(pos, ImVec2(pos.x + size.x, pos.y + size.y));
    ImGui::ItemSize(size);
    if (!ImGui::ItemAdd(bb, id)) {
        animate_bool(id, *on);  // scrolled out of view: the knob still arrives while hidden
        return false;
    }

    bool hovered = false;
    bool held = false;
    const bool clicked = ImGui::ButtonBehavior(bb, id, &hovered, &held);
    if (clicked) {
        *on = !*on;
        ImGui::MarkItemEdited(id);
    }
    const float t = animate_bool(id, *on);

    // Radii in points, as the look defines them, then scaled.
    const float half_height = 22.0f * 0.5f;
    const float track_radius = std::clamp(std::round(half_height), 0.0f, 255.0f);
    ImDrawList* draw = window->DrawList;
    draw->AddRectFilled(bb.Min, bb.Max, (*on ? SWITCH_ON : SWITCH_OFF).u32(), points(track_radius));
    const float r = points(half_height);
    const float knob_x = (bb.Min.x + r) * (1.0f - t) + (bb.Max.x - r) * t;
    draw->AddCircleFilled(ImVec2(knob_x, (bb.Min.y + bb.Max.y) * 0.5f), points(track_radius - 3.0f),
                          IM_COL32_WHITE);
    ImGui::RenderNavHighlight(bb, id);  // shows which switch the keyboard has reached
    [[maybe_unused]] ImGuiContext& g = *GImGui;
    IMGUI_TEST_ENGINE_ITEM_INFO(id, str_id, g.LastItemData.StatusFlags);
    return clicked;
}

void request_frame() { root_storage().SetBool(frame_request_key(), true); }

bool take_frame_request() {
    ImGuiStorage& storage = root_storage();
    const bool requested = storage.GetBool(frame_request_key(), false);
    storage.SetBool(frame_request_key(), false);
    return requested;
}

}  // namespace tirzel::ui
