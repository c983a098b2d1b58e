// What the window shell calls: the look once after creating the toolkit context, the page
// once per frame.
#pragma once

namespace tirzel {
struct App;
}

namespace tirzel::ui {

// Installs the dark look and builds the fonts for `dpi_scale` (1.0 at 96 dpi).
void set_dark_theme(float dpi_scale);

// Draws the whole page; call between NewFrame and Render.
void run_frame(App& app);

}  // namespace tirzel::ui
