/*
 * Drives ImGui without a window or a renderer and remembers what was drawn. The constructor stores
 * the harness in the context's TestEngine pointer. ImGui then calls the global hooks at the end,
 * which find the harness again and add to `recording_` while a frame is built. When the frame is
 * complete, `recording_` becomes `items_`, which the lookups and the input functions use. An item
 * must therefore have been drawn in an earlier frame before it can be clicked, hovered or focused.
 */
#include "ui/page_harness.h"

#include <algorithm>
#include <cfloat>
#include <cstdarg>
#include <limits>

#include "ui/page.h"
#include "ui/ui.h"

namespace tirzel::test {

namespace {

// Indexes into io.KeysDown, made known to ImGui through io.KeyMap. The same number must be used
// for mapping and for pressing.
constexpr int space_key = 32;
constexpr int tab_key = 9;

// TestEngine is an untyped pointer, so this cast holds only because the constructor stores a
// PageHarness there. It is null in a context without a harness, and the hooks then do nothing.
PageHarness* harness_of(ImGuiContext* ctx) { return static_cast<PageHarness*>(ctx->TestEngine); }

}  // namespace

bool SeenItem::has_colour(ui::Colour c) const {
    const ImVec4 want = c.vec4();
    // Half of one 8-bit step: rounding passes, but neighbours such as 128/255 and 129/255, about
    // 0.0039 apart, do not. Alpha is not compared.
    auto near = [](float a, float b) { return std::abs(a - b) < 0.5f / 255.0f; };
    return near(colour.x, want.x) && near(colour.y, want.y) && near(colour.z, want.z);
}

void FakeRepainter::request_repaint() {
    // The update check threads hold the repainter too, so requests may come while the test reads
    // the counters.
    std::lock_guard lock(mutex_);
    ++immediate_;
}

void FakeRepainter::request_repaint_after(std::chrono::nanoseconds delay) {
    std::lock_guard lock(mutex_);
    delayed_.push_back(delay);
}

int FakeRepainter::immediate() const {
    std::lock_guard lock(mutex_);
    return immediate_;
}

std::vector<std::chrono::nanoseconds> FakeRepainter::delayed() const {
    std::lock_guard lock(mutex_);
    return delayed_;
}

void FakeRepainter::clear() {
    std::lock_guard lock(mutex_);
    immediate_ = 0;
    delayed_.clear();
}

PageHarness::PageHarness(ImVec2 display, ui::FontLookup fonts)
    : context_(ImGui::CreateContext()), screen_(std::move(fonts)) {
    // CreateContext makes the new context current only if there was none before, so this is needed
    // when another harness is alive.
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    // No settings file, so a window position saved by one test cannot reach another.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.DisplaySize = display;
    // A fixed step makes animations advance equally in each run, however slow the machine is.
    io.DeltaTime = 1.0f / 60.0f;
    io.KeyMap[ImGuiKey_Space] = space_key;
    io.KeyMap[ImGuiKey_Tab] = tab_key;
    screen_.install(metrics_);
    context_->TestEngine = this;
    // ImGui calls the item hooks only while this is set.
    context_->TestEngineHookItems = true;
}

PageHarness::~PageHarness() { ImGui::DestroyContext(context_); }

void PageHarness::begin_frame() {
    ImGui::SetCurrentContext(context_);
    // Has to run before NewFrame, which locks the font atlas, so fonts cannot be rebuilt until the
    // frame has ended.
    if (screen_.update(metrics_)) ++font_rebuilds_;
    recording_.clear();
    ImGui::NewFrame();
}

void PageHarness::frame(App& app) {
    begin_frame();
    ui::run_frame(app, ui::PageEffects{.restart = [this] { ++restarts_; }});
    ImGui::Render();
    // Replaced only after Render, so `items_` holds a complete frame. Pointers obtained from
    // find() or row_items() end here.
    items_ = std::move(recording_);
    recording_.clear();
}

void PageHarness::draw(const std::function<void()>& content) {
    begin_frame();
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("##widgets", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    content();
    ImGui::End();
    ImGui::Render();
    items_ = std::move(recording_);
    recording_.clear();
}

void PageHarness::settle(App& app) {
    auto* repainter = dynamic_cast<FakeRepainter*>(app.services.repainter.get());
    for (int i = 0; i < 10; ++i) {
        // A frame that asks for another raises the counter: 0 to 1 means draw again, 1 to 1 means
        // settled. At most ten frames are drawn, so a page that keeps asking cannot hang the test.
        // With another kind of repainter there is no counter to read, and all ten are drawn.
        const int before = repainter ? repainter->immediate() : 0;
        frame(app);
        if (repainter && repainter->immediate() == before) return;
    }
}

const SeenItem* PageHarness::find(std::string_view label) const {
    for (const SeenItem& item : items_) {
        if (item.label == label) return &item;
    }
    return nullptr;
}

std::vector<const SeenItem*> PageHarness::row_items(std::string_view tweak_id) const {
    const SeenItem* toggle = find("##switch_" + std::string(tweak_id));
    std::vector<const SeenItem*> found;
    if (!toggle) return found;
    for (const SeenItem& item : items_) {
        // A row's items share the ID that was on top of the stack when its switch was drawn. Items
        // drawn under a further PushID inside the row are not found.
        if (item.scope == toggle->scope) found.push_back(&item);
    }
    return found;
}

const SeenItem* PageHarness::find_in_row(std::string_view tweak_id, std::string_view label) const {
    for (const SeenItem* item : row_items(tweak_id)) {
        if (item->label == label) return item;
    }
    return nullptr;
}

const SeenItem& PageHarness::require(std::string_view label) const {
    const SeenItem* item = find(label);
    if (!item) throw std::runtime_error("no item labelled " + std::string(label));
    return *item;
}

void PageHarness::click(App& app, std::string_view label) {
    // Copied out first, since the frame below replaces the item it came from.
    const ImVec2 centre = require(label).rect.GetCenter();
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = centre;
    io.MouseDown[0] = true;
    frame(app);
    io.MouseDown[0] = false;
    frame(app);
    // ImGui's value for "no mouse", so that later frames do not show the item as hovered.
    io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
}

void PageHarness::activate_with_keyboard(App& app, std::string_view label) {
    const SeenItem& item = require(label);
    ImGui::SetCurrentContext(context_);
    ImGui::SetFocusID(item.id, item.window);
    // ImGui ignores the activation key while the focus highlight is hidden, so without this line
    // Space would do nothing.
    context_->NavDisableHighlight = false;
    ImGuiIO& io = ImGui::GetIO();
    io.KeysDown[space_key] = true;
    frame(app);
    io.KeysDown[space_key] = false;
    frame(app);
}

void PageHarness::hover(App& app, std::string_view label) {
    ImGui::GetIO().MousePos = require(label).rect.GetCenter();
    frame(app);
}

namespace {

template <class F>
void for_each_vertex_in(const ImRect& rect, F&& f) {
    const ImDrawData* data = ImGui::GetDrawData();
    if (!data) return;
    ImRect area = rect;
    // One pixel wider, as anti-aliased edges put vertices slightly outside the shape.
    area.Expand(1.0f);
    for (int l = 0; l < data->CmdListsCount; ++l) {
        for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) {
            if (area.Contains(v.pos)) f(v);
        }
    }
}

}  // namespace

std::optional<float> PageHarness::knob_x(const ImRect& rect) const {
    float lo = std::numeric_limits<float>::max();
    float hi = std::numeric_limits<float>::lowest();
    for_each_vertex_in(rect, [&](const ImDrawVert& v) {
        // Opaque white only, which leaves out the transparent vertices of the anti-aliased edge.
        // White ones from x = 10 to x = 26 give a centre of 18.
        if (v.col != IM_COL32_WHITE) return;
        lo = std::min(lo, v.pos.x);
        hi = std::max(hi, v.pos.x);
    });
    // With no white vertex, both limits keep their start values and cross over: there is no knob.
    if (lo > hi) return std::nullopt;
    return (lo + hi) * 0.5f;
}

bool PageHarness::has_fill(const ImRect& rect, ui::Colour colour) const {
    bool found = false;
    // One vertex of exactly this colour, alpha included, is enough. It does not prove that the
    // whole area is filled.
    for_each_vertex_in(rect, [&](const ImDrawVert& v) { found = found || v.col == colour.u32(); });
    return found;
}

int PageHarness::replacement_glyphs_drawn() const {
    // Every glyph quad has a vertex at its glyph's top-left texture corner.
    std::vector<ImVec2> corners;
    for (const ImFont* font : ImGui::GetIO().Fonts->Fonts) {
        if (font->FallbackGlyph) corners.emplace_back(font->FallbackGlyph->U0, font->FallbackGlyph->V0);
    }
    const ImDrawData* data = ImGui::GetDrawData();
    int found = 0;
    for (int l = 0; data && l < data->CmdListsCount; ++l) {
        for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) {
            // Exact comparison works because the texture corners are copied unchanged into the
            // vertices. Each quad has one such vertex, so three replaced characters count as 3.
            for (const ImVec2& corner : corners) found += v.uv.x == corner.x && v.uv.y == corner.y;
        }
    }
    return found;
}

void PageHarness::on_item_add(const ImRect& rect, ImGuiID id) {
    const ImGuiContext& g = *context_;
    SeenItem item;
    item.id = id;
    item.rect = rect;
    item.window = g.CurrentWindow;
    item.scope = g.CurrentWindow ? g.CurrentWindow->IDStack.back() : 0;
    item.colour = g.Style.Colors[ImGuiCol_Text];
    item.font_size = g.FontSize;
    recording_.push_back(std::move(item));
}

void PageHarness::on_item_info(ImGuiID id, const char* label, ImGuiItemStatusFlags flags) {
    const ImGuiContext& g = *context_;
    // ImGui normally adds an item first and then describes it, so the label belongs to the last
    // record. If another item came in between, or that record already has a label, a new one is
    // made from ImGui's last item data. Adding A and B and then describing A thus gives three
    // records.
    if (recording_.empty() || recording_.back().id != id || !recording_.back().label.empty()) {
        on_item_add(g.LastItemData.Rect, id);
    }
    SeenItem& item = recording_.back();
    item.label = label ? label : "";
    item.flags = flags;
    // Read again, because a widget may change its text colour between adding the item and
    // describing it.
    item.colour = g.Style.Colors[ImGuiCol_Text];
    item.font_size = g.FontSize;
}

}  // namespace tirzel::test

// The test engine's hooks, as ImGui declares them when built with IMGUI_ENABLE_TEST_ENGINE.
void ImGuiTestEngineHook_ItemAdd(ImGuiContext* ctx, const ImRect& bb, ImGuiID id) {
    if (auto* harness = tirzel::test::harness_of(ctx)) harness->on_item_add(bb, id);
}

void ImGuiTestEngineHook_ItemInfo(ImGuiContext* ctx, ImGuiID id, const char* label,
                                  ImGuiItemStatusFlags flags) {
    if (auto* harness = tirzel::test::harness_of(ctx)) harness->on_item_info(id, label, flags);
}

// ImGui expects this function to exist when its test hooks are built in. Its log is not needed
// here.
void ImGuiTestEngineHook_Log(ImGuiContext*, const char*, ...) {}

const char* ImGuiTestEngine_FindItemDebugLabel(ImGuiContext* ctx, ImGuiID id) {
    auto* harness = tirzel::test::harness_of(ctx);
    if (!harness) return nullptr;
    for (const tirzel::test::SeenItem& item : harness->items()) {
        // The returned text belongs to the last complete frame and is gone once the next one
        // replaces it.
        if (item.id == id) return item.label.c_str();
    }
    return nullptr;
}
