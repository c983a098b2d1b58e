// Runs the real page in an ImGui context without a renderer: synthetic mouse and keyboard, an
// injected clock and repainter, and a record of every item each frame drew (through the test
// engine's item hooks), so tests find widgets by label or id instead of by coordinates.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app.h"
#include "imgui.h"
#include "imgui_internal.h"
#include "ui/screen.h"
#include "ui/theme.h"

namespace tirzel::test {

struct SeenItem {
    ImGuiID id = 0;
    std::string label;
    ImRect rect;
    ImGuiID scope = 0;  // the ID stack's top when drawn: a tweak row's PushID
    ImGuiWindow* window = nullptr;
    ImVec4 colour;      // text colour in effect
    float font_size = 0.0f;
    ImGuiItemStatusFlags flags = 0;

    bool has_colour(ui::Colour c) const;
};

class FakeClock final : public Clock {
public:
    Instant now() const override { return now_; }
    void set(Instant now) { now_ = now; }

private:
    Instant now_{std::chrono::hours(1)};
};

class FakeRepainter final : public Repainter {
public:
    void request_repaint() override;
    void request_repaint_after(std::chrono::nanoseconds delay) override;

    int immediate() const;
    std::vector<std::chrono::nanoseconds> delayed() const;
    void clear();

private:
    mutable std::mutex mutex_;
    int immediate_ = 0;
    std::vector<std::chrono::nanoseconds> delayed_;
};

class PageHarness {
public:
    // The installed fonts are the machine's own unless a test gives another lookup.
    explicit PageHarness(ImVec2 display = ImVec2(860.0f, 6000.0f),
                         ui::FontLookup fonts = platform::fonts_covering);
    ~PageHarness();
    PageHarness(const PageHarness&) = delete;
    PageHarness& operator=(const PageHarness&) = delete;

    // One frame of the real page, after the screen's update between frames, as the shell runs
    // it; restarts are counted instead of ending the process.
    void frame(App& app);
    // One frame of `content` alone, in a window over the whole display, for widget tests.
    void draw(const std::function<void()>& content);
    // Draws frames until layout settles (no widget asks for another frame).
    void settle(App& app);

    const std::vector<SeenItem>& items() const { return items_; }
    // The first item of the last frame with this exact label, or null.
    const SeenItem* find(std::string_view label) const;
    // The same, among the items of one tweak row (found through its switch).
    const SeenItem* find_in_row(std::string_view tweak_id, std::string_view label) const;
    std::vector<const SeenItem*> row_items(std::string_view tweak_id) const;
    bool shows(std::string_view label) const { return find(label) != nullptr; }

    // Press in one frame, release in the next: the second frame is the click's frame.
    void click(App& app, std::string_view label);
    // The same through the keyboard: focus the item, Space down, Space up.
    void activate_with_keyboard(App& app, std::string_view label);
    void hover(App& app, std::string_view label);

    // Centre x of the white knob drawn inside `rect`, from the last frame's draw data.
    std::optional<float> knob_x(const ImRect& rect) const;
    bool has_fill(const ImRect& rect, ui::Colour colour) const;

    // Glyph quads drawn with a font's replacement glyph in the last frame.
    int replacement_glyphs_drawn() const;

    // The window's screen changed (another monitor, another scaling); applied before the next frame.
    void set_metrics(const ui::ScreenMetrics& metrics) { metrics_ = metrics; }
    ui::Screen& screen() { return screen_; }
    int font_rebuilds() const { return font_rebuilds_; }

    int restarts() const { return restarts_; }
    ImGuiContext* context() const { return context_; }

    void on_item_add(const ImRect& rect, ImGuiID id);
    void on_item_info(ImGuiID id, const char* label, ImGuiItemStatusFlags flags);

private:
    const SeenItem& require(std::string_view label) const;

    void begin_frame();

    ImGuiContext* context_;
    ui::Screen screen_;
    ui::ScreenMetrics metrics_;
    int font_rebuilds_ = 0;
    std::vector<SeenItem> items_;
    std::vector<SeenItem> recording_;
    int restarts_ = 0;
};

}  // namespace tirzel::test
