// The one scalable font, compiled into the executable at build time.
#pragma once

#include <span>

namespace tirzel::ui {

std::span<const unsigned char> embedded_font();

}  // namespace tirzel::ui
