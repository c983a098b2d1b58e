// The character map lookup through ImGui's own copy of stb_truetype, compiled privately here.
#include "ui/font_cmap.h"

#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include "imstb_truetype.h"

namespace tirzel::ui {

std::u32string chars_in_font(std::span<const unsigned char> bytes, int face_index,
                             std::u32string_view chars) {
    // stb_truetype only reads the font; it takes a non-const pointer all the same.
    auto* data = const_cast<unsigned char*>(bytes.data());
    if (bytes.size() < 12) return {};
    const int offset = stbtt_GetFontOffsetForIndex(data, face_index);
    stbtt_fontinfo info;
    if (offset < 0 || !stbtt_InitFont(&info, data, offset)) return {};
    std::u32string found;
    for (const char32_t c : chars) {
        if (stbtt_FindGlyphIndex(&info, static_cast<int>(c)) != 0) found.push_back(c);
    }
    return found;
}

}  // namespace tirzel::ui
