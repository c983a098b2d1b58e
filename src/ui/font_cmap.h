// Fonts as the atlas's rasteriser (stb_truetype) reads them: only fonts it can read reach the
// atlas, and installed fonts are asked only for what the embedded font lacks.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tirzel::ui {

// Which of `chars` face `face_index` of `bytes` has a glyph for; empty when it cannot be read.
std::u32string chars_in_font(std::span<const unsigned char> bytes, int face_index,
                             std::u32string_view chars);

// The atlas area, in pixels, that each of `chars` takes as the atlas packs it: summed over
// `pixel_sizes`, rendered `oversample_h` times as wide, with `padding` around each glyph.
// 0 for a character the face lacks; empty when the face cannot be read.
std::vector<std::int64_t> glyph_areas(std::span<const unsigned char> bytes, int face_index,
                                      std::u32string_view chars, std::span<const float> pixel_sizes,
                                      int oversample_h, int padding);

}  // namespace tirzel::ui
