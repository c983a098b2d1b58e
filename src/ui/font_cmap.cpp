// The character map lookup through ImGui's own copy of stb_truetype, compiled privately here.
#include "ui/font_cmap.h"

#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include "imstb_truetype.h"

namespace tirzel::ui {

namespace {

bool open_face(std::span<const unsigned char> bytes, int face_index, stbtt_fontinfo& info) {
    // stb_truetype only reads the font; it takes a non-const pointer all the same.
    auto* data = const_cast<unsigned char*>(bytes.data());
    if (bytes.size() < 12) return false;
    const int offset = stbtt_GetFontOffsetForIndex(data, face_index);
    return offset >= 0 && stbtt_InitFont(&info, data, offset) != 0;
}

}  // namespace

std::u32string chars_in_font(std::span<const unsigned char> bytes, int face_index,
                             std::u32string_view chars) {
    stbtt_fontinfo info;
    if (!open_face(bytes, face_index, info)) return {};
    std::u32string found;
    for (const char32_t c : chars) {
        if (stbtt_FindGlyphIndex(&info, static_cast<int>(c)) != 0) found.push_back(c);
    }
    return found;
}

// The same measure as the atlas's packing step: each glyph's bitmap box at the oversampled
// scale, widened by the padding and the oversampling's extra columns.
std::vector<std::int64_t> glyph_areas(std::span<const unsigned char> bytes, int face_index,
                                      std::u32string_view chars, std::span<const float> pixel_sizes,
                                      int oversample_h, int padding) {
    stbtt_fontinfo info;
    if (!open_face(bytes, face_index, info)) return {};
    std::vector<float> scales;
    for (const float pixels : pixel_sizes) scales.push_back(stbtt_ScaleForPixelHeight(&info, pixels));
    std::vector<std::int64_t> areas;
    areas.reserve(chars.size());
    for (const char32_t c : chars) {
        const int glyph = stbtt_FindGlyphIndex(&info, static_cast<int>(c));
        std::int64_t area = 0;
        for (const float scale : scales) {
            if (glyph == 0) break;
            int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            stbtt_GetGlyphBitmapBoxSubpixel(&info, glyph, scale * float(oversample_h), scale, 0.0f, 0.0f, &x0, &y0,
                                            &x1, &y1);
            area += std::int64_t(x1 - x0 + padding + oversample_h - 1) * (y1 - y0 + padding);
        }
        areas.push_back(area);
    }
    return areas;
}

}  // namespace tirzel::ui
