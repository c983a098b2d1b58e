// The look and the font atlas at the screen's scale, grown on demand by the characters shown.
#include "ui/screen.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <unordered_map>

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

// Installed fonts supply whole scripts of dense glyphs (CJK above all): drawn without the
// three-fold horizontal oversampling, they take a third of the room.
constexpr int FALLBACK_OVERSAMPLE = 1;
// Packing glyphs of four sizes leaves gaps: the share of the texture they are taken to fill.
// Measured near 0.9 for Latin with CJK; a build that still overflows lowers it.
constexpr double PACK_FILL = 0.85;
// ImGui's own rectangles (mouse cursors, the white pixel) packed before the glyphs.
constexpr std::int64_t CUSTOM_RECTS_AREA = 16 * 1024;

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

Screen::Screen(FontLookup lookup) : lookup_(std::move(lookup)), pack_fill_(PACK_FILL) {}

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
    build_fonts(true);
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
    fonts_rebuilt_ = build_fonts(rescaled);
    return fonts_rebuilt_;
}

bool Screen::note_text(std::string_view text) {
    if (is_ascii(text)) return false;  // the start ranges hold every printable ASCII character
    const ImFont* font = ImGui::GetIO().FontDefault;
    if (font == nullptr) return false;
    std::u32string fresh;
    for (std::size_t pos = 0; pos < text.size();) {
        const Utf8Char ch = decode_utf8_at(text, pos);
        pos += ch.length;
        const char32_t c = ch.code_point;
        if (c < 0x80 || c > IM_UNICODE_CODEPOINT_MAX) continue;
        if (font->FindGlyphNoFallback(static_cast<ImWchar>(c)) != nullptr) continue;
        if (added_.contains(c) || unavailable_.contains(c)) continue;
        if (pending_set_.insert(c).second) fresh.push_back(c);
    }
    if (fresh.empty()) return false;
    pending_.push_back(std::move(fresh));
    return true;
}

std::set<char32_t> Screen::crowded() const {
    return std::set<char32_t>(shown_order_.begin() + std::ptrdiff_t(in_atlas_), shown_order_.end());
}

std::size_t Screen::font_memory() const {
    const ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    const std::size_t pixels = std::size_t(atlas.TexWidth) * std::size_t(atlas.TexHeight);
    std::size_t bytes = 0;
    if (atlas.TexPixelsAlpha8) bytes += pixels;
    if (atlas.TexPixelsRGBA32) bytes += pixels * 4;
    for (const ImFont* font : atlas.Fonts) {
        bytes += std::size_t(font->Glyphs.size_in_bytes() + font->IndexAdvanceX.size_in_bytes() +
                             font->IndexLookup.size_in_bytes());
    }
    for (const FallbackFont& fallback : fallbacks_) {
        bytes += fallback.file.bytes.size() + fallback.ranges.size() * sizeof(ImWchar);
    }
    return bytes;
}

int Screen::atlas_side_limit() const {
    const int limit = max_texture_size_ > 0 ? std::min(max_texture_size_, ATLAS_MAX_SIDE) : ATLAS_MAX_SIDE;
    return int(std::bit_floor(unsigned(std::max(limit, 64))));
}

// Characters the embedded font has join its ranges; the rest are asked of the installed fonts,
// and what none of them has keeps the replacement glyph.
bool Screen::take_pending_glyphs() {
    if (pending_.empty()) return false;
    // Shorter texts first, so that a long text from outside cannot crowd out a short message
    // shown beside it; within a text, in reading order.
    std::stable_sort(pending_.begin(), pending_.end(),
                     [](const std::u32string& a, const std::u32string& b) { return a.size() < b.size(); });
    std::u32string wanted;
    for (const std::u32string& text : pending_) wanted += text;
    pending_.clear();
    pending_set_.clear();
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
    for (const char32_t c : wanted) {
        if (added_.contains(c)) {
            shown_order_.push_back(c);
        } else {
            unavailable_.insert(c);
        }
    }
    return added_.size() > added_before;
}

// Takes from `file` the missing characters that the atlas's rasteriser really finds in it and
// that no earlier font gave.
void Screen::add_fallback(platform::FontFile file, const std::u32string& missing) {
    const std::set<char32_t> wanted(missing.begin(), missing.end());  // a text may bring thousands
    std::u32string fresh;
    for (const char32_t c : chars_in_font(file.bytes, file.face_index, file.covers)) {
        if (wanted.contains(c) && !added_.contains(c)) fresh.push_back(c);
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

// How much the atlas takes at the current scale: the start ranges, then the added characters in
// the order they were first shown, while the estimated packed area stays within the texture.
Screen::AtlasPlan Screen::plan_atlas() const {
    const std::int64_t side = atlas_side_limit();
    const auto capacity = std::int64_t(pack_fill_ * double(side * side));
    const int padding = ImGui::GetIO().Fonts->TexGlyphPadding;
    std::vector<float> sizes;
    for (const TextSize size : ATLAS_ORDER) sizes.push_back(text_points(size) * metrics_.dpi_scale);
    auto sum = [](const std::vector<std::int64_t>& areas) {
        std::int64_t total = 0;
        for (const std::int64_t a : areas) total += a;
        return total;
    };
    std::u32string start;
    for (std::size_t i = 0; i + 1 < std::size(START_RANGES); i += 2) {
        for (char32_t c = START_RANGES[i]; c <= START_RANGES[i + 1]; ++c) start.push_back(c);
    }

    AtlasPlan plan;
    std::int64_t total = CUSTOM_RECTS_AREA + sum(glyph_areas(embedded_font(), 0, start, sizes, 3, padding));
    if (total > capacity) {
        // A texture this small holds the start fonts only without oversampling.
        plan.embedded_oversample = 1;
        total = CUSTOM_RECTS_AREA + sum(glyph_areas(embedded_font(), 0, start, sizes, 1, padding));
    }

    std::unordered_map<char32_t, std::int64_t> area;
    auto measure = [&](std::span<const unsigned char> bytes, int face, const std::u32string& chars, int oversample) {
        const std::vector<std::int64_t> areas = glyph_areas(bytes, face, chars, sizes, oversample, padding);
        for (std::size_t i = 0; i < areas.size(); ++i) {
            if (areas[i] > 0) area.emplace(chars[i], areas[i]);
        }
    };
    measure(embedded_font(), 0, std::u32string(shown_order_.begin(), shown_order_.end()), plan.embedded_oversample);
    for (const FallbackFont& fallback : fallbacks_) {
        measure(fallback.file.bytes, fallback.file.face_index, fallback.file.covers, FALLBACK_OVERSAMPLE);
    }
    for (const char32_t c : shown_order_) {
        const std::int64_t a = area[c];  // from the first font that has it, as in the atlas
        if (total + a > capacity) break;
        total += a;
        ++plan.count;
    }
    // About square, as far as the side allows.
    while (plan.width < side && double(total) > pack_fill_ * double(plan.width) * double(plan.width)) {
        plan.width *= 2;
    }
    plan.width = std::min<int>(plan.width, int(side));
    return plan;
}

// Builds the atlas to plan; a build that still overflows the side (the estimate was short) is
// planned again with less room. False when nothing would change and the atlas was left alone.
bool Screen::build_fonts(bool force) {
    const int side = atlas_side_limit();
    AtlasPlan plan = plan_atlas();
    if (!force && plan.count == in_atlas_ && plan.embedded_oversample == embedded_oversample_) return false;
    for (;;) {
        build_atlas(plan);
        const ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
        const bool fits = atlas.TexWidth <= side && atlas.TexHeight <= side;
        if (fits || (plan.count == 0 && plan.embedded_oversample == 1)) return true;
        pack_fill_ *= 0.9;
        plan = plan_atlas();
    }
}

void Screen::build_atlas(const AtlasPlan& plan) {
    ImGuiIO& io = ImGui::GetIO();
    ImFontAtlas& atlas = *io.Fonts;
    atlas.Clear();
    atlas.TexDesiredWidth = plan.width;
    in_atlas_ = plan.count;
    embedded_oversample_ = plan.embedded_oversample;
    const std::set<char32_t> included(shown_order_.begin(), shown_order_.begin() + std::ptrdiff_t(plan.count));
    // Every added character goes to the embedded font's ranges too: the atlas takes only what
    // a font has, and the embedded font comes first.
    embedded_ranges_ = to_ranges(START_RANGES, included);
    for (FallbackFont& fallback : fallbacks_) {
        std::set<char32_t> chars;
        for (const char32_t c : fallback.file.covers) {
            if (included.contains(c)) chars.insert(c);
        }
        fallback.ranges = chars.empty() ? std::vector<ImWchar>{} : to_ranges({}, chars);
    }
    for (const TextSize size : ATLAS_ORDER) {
        const float pixels = text_points(size) * metrics_.dpi_scale;
        ImFontConfig embedded;
        embedded.OversampleH = plan.embedded_oversample;
        add_kept_font(atlas, embedded_font(), pixels, embedded, embedded_ranges_.data());
        // Merged glyphs never replace the embedded font's own.
        for (const FallbackFont& fallback : fallbacks_) {
            if (fallback.ranges.empty()) continue;
            ImFontConfig merged;
            merged.MergeMode = true;
            merged.FontNo = fallback.file.face_index;
            merged.OversampleH = FALLBACK_OVERSAMPLE;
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
    std::erase_if(shown_order_, [this](char32_t c) { return !added_.contains(c); });
    build_atlas(plan_atlas());
}

float frame_seconds() {
    const Screen* screen = ImGui::GetCurrentContext() ? Screen::current() : nullptr;
    return screen ? screen->metrics().frame_seconds : 1.0f / 60.0f;
}

}  // namespace tirzel::ui
