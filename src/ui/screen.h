// The screen the page is drawn on, as the page sees it: the DPI scale and refresh interval of the
// window's monitor, and the dark look with fonts built for that scale. The fonts start with Latin
// text and grow, between frames, by the characters of the texts the page shows.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "imgui.h"
#include "platform/system_fonts.h"

namespace tirzel::ui {

struct ScreenMetrics {
    float dpi_scale = 1.0f;                // 1 at 96 dpi
    float frame_seconds = 1.0f / 60.0f;    // the monitor's refresh interval
    bool operator==(const ScreenMetrics&) const = default;
};

// Installed fonts for characters the embedded font lacks: platform::fonts_covering, or a fake.
using FontLookup = std::function<std::vector<platform::FontFile>(std::u32string_view)>;

class Screen {
public:
    explicit Screen(FontLookup lookup = platform::fonts_covering);
    ~Screen();
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    // Installs the look and builds the fonts on the current ImGui context, which from then on
    // reports the texts it shows to this screen.
    void install(const ScreenMetrics& metrics);

    // Between frames: follows new metrics (look, fonts, each window's view on its content) and
    // adds the glyphs that texts of the last frames lacked. True when the font atlas was rebuilt,
    // so the renderer must upload it again.
    bool update(const ScreenMetrics& metrics);

    const ScreenMetrics& metrics() const { return metrics_; }
    // The last update rebuilt the fonts: the frame that follows came after that pause.
    bool fonts_rebuilt() const { return fonts_rebuilt_; }

    // Called for each text the page draws. Characters that no font of the atlas has are looked up
    // at the next update; true when there are new ones, so a frame should follow.
    bool note_text(std::string_view text);

    // Characters no installed font has: they keep the replacement glyph and are not looked up again.
    const std::set<char32_t>& unavailable() const { return unavailable_; }

    // The screen of the current ImGui context, or null.
    static Screen* current();

private:
    struct FallbackFont {
        platform::FontFile file;
        std::vector<ImWchar> ranges;  // what the atlas takes from it; the atlas keeps a pointer
    };

    bool take_pending_glyphs();
    void add_fallback(platform::FontFile file, const std::u32string& missing);
    void build_fonts();

    FontLookup lookup_;
    ScreenMetrics metrics_;
    std::set<char32_t> pending_;      // seen without a glyph, not yet looked up
    std::set<char32_t> added_;        // beyond the start ranges, in the embedded or a fallback font
    std::set<char32_t> unavailable_;
    std::vector<FallbackFont> fallbacks_;  // merged after the embedded font, in this order
    std::vector<ImWchar> embedded_ranges_;
    bool fonts_rebuilt_ = false;
};

// The refresh interval of the current context's screen; 1/60 s when it has none.
float frame_seconds();

}  // namespace tirzel::ui
