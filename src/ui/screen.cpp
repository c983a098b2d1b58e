// The look and the font atlas at the screen's scale, grown on demand by the characters shown.
#include "ui/screen.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "imgui_internal.h"
#include "platform/utf16.h"
#include "ui/font_cmap.h"
#include "ui/font_data.h"
#include "ui/theme.h"

namespace tirzel::ui {

namespace {

// What the atlas holds from the start: Latin text with the punctuation, arrows and replacement
// character that messages commonly carry. Everything else is added when a text first needs it,
// which keeps the start-up atlas (and its texture) small.
constexpr ImWchar START_RANGES[] = {0x0020, 0x024F, 0x2000, 0x206F, 0x2190, 0x21FF, 0xFFFD, 0xFFFD};

bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// ImGui's glyph ranges: pairs of first and last character, ended by 0.
std::vector<ImWchar> to_ranges(std::span<const ImWchar> start, const std::set<char32_t>& chars) {
    std::vector<ImWchar> ranges(start.begin(), start.end());
    for (auto it = chars.begin(); it != chars.end();) {
        const char32_t first = *it;
        char32_t last = first;
        while (++it != chars.end() && *it == last + 1) last = *it;
        ranges.push_back(static_cast<ImWchar>(first));
        ranges.push_back(static_cast<ImWchar>(last));
    }
    ranges.push_back(0);
    return ranges;
}

// Adds a font whose bytes outlive the atlas's use of them (compiled in, or kept by the screen).
// ImGui copies data it is not handed to own, once per size: 20 MB of a CJK collection at every
// rebuild. So the data is handed over as owned, which it only reads, and taken back at once so
// that the atlas never frees it.
void add_kept_font(ImFontAtlas& atlas, std::span<const unsigned char> bytes, float pixels, ImFontConfig config,
                   const ImWchar* ranges) {
    config.FontDataOwnedByAtlas = true;
    atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(bytes.data()), static_cast<int>(bytes.size()), pixels,
                               &config, ranges);
    atlas.ConfigData.back().FontDataOwnedByAtlas = false;
}

// Keeps each window's view on the same content across a change of scale: its scroll and the
// extent of its last frame's content grow or shrink with the scale, so that the clamp at its
// next Begin sees the content's new size rather than the old one.
void rescale_views(float ratio) {
    for (ImGuiWindow* window : GImGui->Windows) {
        ImGuiWindowTempData& dc = window->DC;
        const ImVec2 start = dc.CursorStartPos;
        dc.CursorMaxPos = ImVec2(start.x + (dc.CursorMaxPos.x - start.x) * ratio,
                                 start.y + (dc.CursorMaxPos.y - start.y) * ratio);
        dc.IdealMaxPos = ImVec2(start.x + (dc.IdealMaxPos.x - start.x) * ratio,
                                start.y + (dc.IdealMaxPos.y - start.y) * ratio);
        window->Scroll = ImVec2(std::floor(window->Scroll.x * ratio), std::floor(window->Scroll.y * ratio));
        window->ScrollTarget = ImVec2(FLT_MAX, FLT_MAX);
    }
}

}  // namespace

Screen::Screen(FontLookup lookup) : lookup_(std::move(lookup)) {}

Screen::~Screen() {
    if (ImGui::GetCurrentContext() && current() == this) ImGui::GetIO().UserData = nullptr;
}

Screen* Screen::current() { return static_cast<Screen*>(ImGui::GetIO().UserData); }

void Screen::install(const ScreenMetrics& metrics) {
    metrics_ = metrics;
    ImGuiIO& io = ImGui::GetIO();
    io.UserData = this;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;  // keyboard activation of switches
    ImGui::GetStyle() = dark_style(metrics_.dpi_scale);
    build_fonts();
}

bool Screen::update(const ScreenMetrics& metrics) {
    fonts_rebuilt_ = false;
    const bool rescaled = metrics.dpi_scale != metrics_.dpi_scale;
    if (rescaled) {
        rescale_views(metrics.dpi_scale / metrics_.dpi_scale);
        ImGui::GetStyle() = dark_style(metrics.dpi_scale);
    }
    metrics_ = metrics;
    const bool grew = take_pending_glyphs();
    if (!rescaled && !grew) return false;
    build_fonts();
    fonts_rebuilt_ = true;
    return true;
}

bool Screen::note_text(std::string_view text) {
    if (is_ascii(text)) return false;  // the start ranges hold every printable ASCII character
    const ImFont* font = ImGui::GetIO().FontDefault;
    if (font == nullptr) return false;
    bool is_new = false;
    for (std::size_t pos = 0; pos < text.size();) {
        const Utf8Char ch = decode_utf8_at(text, pos);
        pos += ch.length;
        const char32_t c = ch.code_point;
        if (c < 0x80 || c > IM_UNICODE_CODEPOINT_MAX) continue;
        if (font->FindGlyphNoFallback(static_cast<ImWchar>(c)) != nullptr) continue;
        if (added_.contains(c) || unavailable_.contains(c)) continue;
        is_new |= pending_.insert(c).second;
    }
    return is_new;
}

// Characters the embedded font has join its ranges; the rest are asked of the installed fonts,
// and what none of them has keeps the replacement glyph.
bool Screen::take_pending_glyphs() {
    if (pending_.empty()) return false;
    const std::u32string wanted(pending_.begin(), pending_.end());
    pending_.clear();
    const std::size_t added_before = added_.size();
    const std::u32string in_embedded = chars_in_font(embedded_font(), 0, wanted);
    added_.insert(in_embedded.begin(), in_embedded.end());
    std::u32string missing;
    for (const char32_t c : wanted) {
        if (!added_.contains(c)) missing.push_back(c);
    }
    if (!missing.empty() && lookup_) {
        for (platform::FontFile& file : lookup_(missing)) add_fallback(std::move(file), missing);
    }
    for (const char32_t c : missing) {
        if (!added_.contains(c)) unavailable_.insert(c);
    }
    return added_.size() > added_before;
}

// Takes from `file` the missing characters that the atlas's rasteriser really finds in it and
// that no earlier font gave.
void Screen::add_fallback(platform::FontFile file, const std::u32string& missing) {
    std::u32string fresh;
    for (const char32_t c : chars_in_font(file.bytes, file.face_index, file.covers)) {
        if (missing.find(c) != std::u32string::npos && !added_.contains(c)) fresh.push_back(c);
    }
    if (fresh.empty()) return;
    added_.insert(fresh.begin(), fresh.end());
    for (FallbackFont& known : fallbacks_) {
        if (known.file.family == file.family && known.file.face_index == file.face_index &&
            known.file.bytes.size() == file.bytes.size()) {
            known.file.covers += fresh;
            return;
        }
    }
    file.covers = std::move(fresh);
    fallbacks_.push_back(FallbackFont{std::move(file), {}});
}

void Screen::build_fonts() {
    ImGuiIO& io = ImGui::GetIO();
    ImFontAtlas& atlas = *io.Fonts;
    atlas.Clear();
    // Every added character goes to the embedded font's ranges too: the atlas takes only what
    // a font has, and the embedded font comes first.
    embedded_ranges_ = to_ranges(START_RANGES, added_);
    for (FallbackFont& fallback : fallbacks_) {
        const std::set<char32_t> chars(fallback.file.covers.begin(), fallback.file.covers.end());
        fallback.ranges = to_ranges({}, chars);
    }
    for (const TextSize size : ATLAS_ORDER) {
        const float pixels = text_points(size) * metrics_.dpi_scale;
        add_kept_font(atlas, embedded_font(), pixels, ImFontConfig(), embedded_ranges_.data());
        // Merged glyphs never replace the embedded font's own.
        for (const FallbackFont& fallback : fallbacks_) {
            ImFontConfig merged;
            merged.MergeMode = true;
            merged.FontNo = fallback.file.face_index;
            add_kept_font(atlas, fallback.file.bytes, pixels, merged, fallback.ranges.data());
        }
    }
    io.FontDefault = font(TextSize::body);
    if (atlas.Build() || fallbacks_.empty()) return;
    // A fallback whose character map read but whose glyphs did not: its characters keep the
    // replacement glyph rather than leave the page without fonts.
    for (const FallbackFont& fallback : fallbacks_) {
        for (const char32_t c : fallback.file.covers) {
            added_.erase(c);
            unavailable_.insert(c);
        }
    }
    fallbacks_.clear();
    build_fonts();
}

float frame_seconds() {
    const Screen* screen = ImGui::GetCurrentContext() ? Screen::current() : nullptr;
    return screen ? screen->metrics().frame_seconds : 1.0f / 60.0f;
}

}  // namespace tirzel::ui
