// The dark look: the page's colours, text sizes and ImGui style; the fonts come from ui/screen.h.
#pragma once

#include <cstdint>

#include "imgui.h"

namespace tirzel::ui {

// An opaque colour, red, green and blue from 0 to 255.
struct Colour {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;

    ImU32 u32() const { return IM_COL32(r, g, b, 255); }
    ImVec4 vec4() const { return ImVec4(r / 255.0f, g / 255.0f, b / 255.0f, 1.0f); }
    bool operator==(const Colour&) const = default;
};

inline constexpr Colour GREEN{0, 220, 90};
inline constexpr Colour RED{230, 80, 70};
inline constexpr Colour AMBER{235, 180, 60};
inline constexpr Colour LIGHT_BLUE{120, 200, 255};
inline constexpr Colour GREY{150, 150, 150};

// The dark look's own colours.
inline constexpr Colour PANEL{27, 27, 27};
inline constexpr Colour TEXT{140, 140, 140};
inline constexpr Colour STRONG_TEXT{255, 255, 255};
inline constexpr Colour BORDER{60, 60, 60};  // non-interactive widgets' stroke
inline constexpr Colour SELECTION{0, 120, 50};

inline constexpr float BORDER_WIDTH = 1.0f;
inline constexpr float CORNER_RADIUS = 4.0f;

// Text sizes in points, in the order of the fonts in the atlas.
enum class TextSize { small, body, group_heading, heading };
inline constexpr TextSize ATLAS_ORDER[] = {TextSize::small, TextSize::body, TextSize::group_heading,
                                           TextSize::heading};
inline constexpr float text_points(TextSize size) {
    switch (size) {
        case TextSize::small: return 9.0f;
        case TextSize::body: return 13.0f;
        case TextSize::group_heading: return 17.0f;
        case TextSize::heading: return 18.0f;
    }
    return 13.0f;
}

// ImGui's style with the page's colours and sizes, scaled for `dpi_scale` (1 at 96 dpi).
ImGuiStyle dark_style(float dpi_scale);

// The font of a text size; the body font is the context's default.
ImFont* font(TextSize size);

// Points to pixels at the scale the look was installed with.
float points(float value);

}  // namespace tirzel::ui
