// Fonts as the atlas's rasteriser (stb_truetype) reads them: only fonts it can read reach the
// atlas, and installed fonts are asked only for what the embedded font lacks.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace tirzel::ui {

// Which of `chars` face `face_index` of `bytes` has a glyph for; empty when it cannot be read.
std::u32string chars_in_font(std::span<const unsigned char> bytes, int face_index,
                             std::u32string_view chars);

}  // namespace tirzel::ui
