// The screen the page is drawn on, as the page sees it: the DPI scale and refresh interval of the
// window's monitor, and the dark look with fonts built for that scale. The fonts start with Latin
// text and grow, between frames, by the characters of the texts the page shows, as far as the
// font texture has room.
#pragma once

#include <cstddef>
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

// The largest side of the font texture, whatever the driver takes. It holds the Latin start
// fonts at 300 % (4096 x 2048) with room for about 1,800 CJK characters more; a full atlas of
// this side is built in about 0.2 s and keeps 16 MB of pixels until the renderer has it.
inline constexpr int ATLAS_MAX_SIDE = 4096;

class Screen {
public:
    explicit Screen(FontLookup lookup = platform::fonts_covering);
    ~Screen();
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    // Installs the look and builds the fonts on the current ImGui context, which from then on
    // reports the texts it shows to this screen.
    void install(const ScreenMetrics& metrics);

    // The largest texture the renderer takes (GL_MAX_TEXTURE_SIZE). The atlas stays within it
    // and within ATLAS_MAX_SIDE from its next build on.
    void set_max_texture_size(int pixels) { max_texture_size_ = pixels; }
    // The side that the atlas's width and height stay within: a power of two.
    int atlas_side_limit() const;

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
    // Characters a font has but the atlas has no room for at this scale: they keep the replacement
    // glyph and are not looked up again. The characters shown first keep their place.
    std::set<char32_t> crowded() const;

    // Bytes kept for the fonts between frames: the atlas's pixels (until the renderer frees them),
    // its glyph tables, and the installed fonts' files.
    std::size_t font_memory() const;

    // The screen of the current ImGui context, or null.
    static Screen* current();

private:
    struct FallbackFont {
        platform::FontFile file;
        std::vector<ImWchar> ranges;  // what the atlas takes from it; the atlas keeps a pointer
    };

    struct AtlasPlan {
        std::size_t count = 0;        // of shown_order_, from the start
        int embedded_oversample = 3;
        int width = 512;
    };

    bool take_pending_glyphs();
    void add_fallback(platform::FontFile file, const std::u32string& missing);
    AtlasPlan plan_atlas() const;
    bool build_fonts(bool force);
    void build_atlas(const AtlasPlan& plan);

    FontLookup lookup_;
    ScreenMetrics metrics_;
    int max_texture_size_ = ATLAS_MAX_SIDE;
    std::vector<std::u32string> pending_;  // per text, its characters seen without a glyph
    std::set<char32_t> pending_set_;
    std::set<char32_t> added_;        // beyond the start ranges, in the embedded or a fallback font
    std::vector<char32_t> shown_order_;  // added_ as first shown: the atlas takes them in this order
    std::size_t in_atlas_ = 0;        // how many of shown_order_ the atlas holds
    int embedded_oversample_ = 3;
    double pack_fill_;                // the share of the texture the packed glyphs are taken to fill
    std::set<char32_t> unavailable_;
    std::vector<FallbackFont> fallbacks_;  // merged after the embedded font, in this order
    std::vector<ImWchar> embedded_ranges_;
    bool fonts_rebuilt_ = false;
};

// The refresh interval of the current context's screen; 1/60 s when it has none.
float frame_seconds();

}  // namespace tirzel::ui
