// One frame of the whole page in the production ImGui core, without a renderer: the font atlas
// is built, the draw lists are filled, nothing is rasterised.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_world.h"
#include "imgui.h"
#include "imgui_internal.h"
#include "platform/utf16.h"
#include "ui/page.h"
#include "ui/screen.h"
#include "ui/ui.h"

namespace tirzel::bench {

namespace {

class HeadlessPage {
public:
    explicit HeadlessPage(float height) : context_(ImGui::CreateContext()) {
        ImGui::SetCurrentContext(context_);
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.LogFilename = nullptr;
        io.DisplaySize = ImVec2(860.0f, height);
        io.DeltaTime = 1.0f / 60.0f;
        io.KeyMap[ImGuiKey_Space] = 32;  // keyboard navigation needs it, as a backend would map it
        screen_.install(ui::ScreenMetrics{});
    }
    ~HeadlessPage() { ImGui::DestroyContext(context_); }
    HeadlessPage(const HeadlessPage&) = delete;
    HeadlessPage& operator=(const HeadlessPage&) = delete;

    void frame(App& app) {
        screen_.update(ui::ScreenMetrics{});
        ImGui::NewFrame();
        ui::run_frame(app, effects_);
        ImGui::Render();
    }
    int restarts() const { return restarts_; }
    ui::Screen& screen() { return screen_; }

    // The page's scroll area needs no scrolling: every row was laid out in view.
    bool shows_everything() const {
        for (ImGuiWindow* window : context_->Windows) {
            if (window->ParentWindow && window->Active && window->ScrollMax.y > 0.0f) return false;
        }
        return ImGui::GetDrawData() && ImGui::GetDrawData()->TotalVtxCount > 0;
    }

private:
    ImGuiContext* context_;
    ui::Screen screen_;
    int restarts_ = 0;
    ui::PageEffects effects_{.restart = [this] { ++restarts_; }};
};

// Argument: the display height. 700 is the window's own size (rows below the fold are laid out
// but clipped); 6000 draws all 32 rows.
void page_frame_bench(benchmark::State& state) {
    BenchWorld world;
    const std::unique_ptr<App> app = world.make_app();
    app->status = StatusLine{"Done: 3 switched on. Your old settings are backed up.", true, app->now()};
    app->show_policy_hint = true;
    HeadlessPage page(static_cast<float>(state.range(0)));
    for (int i = 0; i < 3; ++i) page.frame(*app);  // first-use layout settles
    const bool all_rows = state.range(0) >= 6000;
    if (all_rows && !page.shows_everything()) {
        state.SkipWithError("the page did not fit: not every row was drawn");
        return;
    }
    for (auto _ : state) page.frame(*app);
    state.counters["vertices"] = ImGui::GetDrawData()->TotalVtxCount;
    state.counters["all_in_view"] = page.shows_everything();
    if (page.restarts() != 0) state.SkipWithError("the page asked for a restart");
}
BENCHMARK(page_frame_bench)->Name("page_frame")->Arg(6000)->Arg(700)->Unit(benchmark::kMicrosecond);

constexpr std::string_view CHINESE_MESSAGE = "could not save the backup: 拒绝访问。 (os error 5)";

// Between two frames, the first time a message brings characters the embedded font lacks: the
// installed fonts are asked, the fallback file read and checked, and the atlas built again
// (without the renderer's upload of the texture).
void font_growth_bench(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        HeadlessPage page(700.0f);  // a page that has not seen the characters yet
        page.screen().note_text(CHINESE_MESSAGE);
        state.ResumeTiming();
        if (!page.screen().update(ui::ScreenMetrics{})) state.SkipWithError("no font for the message");
    }
}
BENCHMARK(font_growth_bench)->Name("font_growth")->Unit(benchmark::kMillisecond);

// The atlas built again for a change of scale, with a fallback font for a shown message in it.
void font_rescale_bench(benchmark::State& state) {
    HeadlessPage page(700.0f);
    page.screen().note_text(CHINESE_MESSAGE);
    page.screen().update(ui::ScreenMetrics{});
    float scale = 1.0f;
    for (auto _ : state) {
        scale = scale == 1.0f ? 1.25f : 1.0f;
        page.screen().update(ui::ScreenMetrics{scale, 1.0f / 60.0f});
    }
}
BENCHMARK(font_rescale_bench)->Name("font_rescale")->Unit(benchmark::kMillisecond);

// A failure text quoting 6000 distinct ideographs, first shown at 300 %: between two frames the
// installed fonts are asked, the atlas is planned within its bound and built (without the
// renderer's upload). The counters give the atlas and the memory kept for the fonts.
void font_flood_bench(benchmark::State& state) {
    std::string flood = "Update check failed: ";
    for (int i = 0; i < 6000; ++i) append_utf8(flood, char32_t(0x4E00 + i));
    const ui::ScreenMetrics at_300{3.0f, 1.0f / 60.0f};
    std::size_t kept = 0, crowded = 0;
    int width = 0, height = 0;
    for (auto _ : state) {
        state.PauseTiming();
        HeadlessPage page(700.0f);
        page.screen().update(at_300);
        page.screen().note_text(flood);
        state.ResumeTiming();
        if (!page.screen().update(at_300)) state.SkipWithError("no font for the text");
        state.PauseTiming();
        const ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
        width = atlas.TexWidth;
        height = atlas.TexHeight;
        crowded = page.screen().crowded().size();
        // What stays once the renderer has the texture: the shell frees the atlas's pixels then.
        ImGui::GetIO().Fonts->ClearTexData();
        kept = page.screen().font_memory();
        state.ResumeTiming();
    }
    const double pixels = double(width) * double(height);
    state.counters["atlas_width"] = width;
    state.counters["atlas_height"] = height;
    state.counters["upload_MB"] = pixels * 5.0 / 1048576.0;  // its alpha and RGBA copies while uploading
    state.counters["kept_MB"] = double(kept) / 1048576.0;
    state.counters["crowded"] = double(crowded);
}
BENCHMARK(font_flood_bench)->Name("font_flood")->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace tirzel::bench
