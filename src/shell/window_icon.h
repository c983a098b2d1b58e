// The window icon, compiled in: drawn at build time by tools/make_icon.cpp, which also makes the
// executable's icon resource from the same picture.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tirzel {

inline constexpr int WINDOW_ICON_SIZE = 256;
inline constexpr std::size_t WINDOW_ICON_BYTES = WINDOW_ICON_SIZE * WINDOW_ICON_SIZE * 4;

// Red, green, blue, alpha (not premultiplied), rows from the top.
extern const std::uint8_t WINDOW_ICON[WINDOW_ICON_BYTES];

}  // namespace tirzel
