// What the window shell calls: the page once per frame. The look and fonts are the screen's
// (ui/screen.h).
#pragma once

namespace tirzel {
struct App;
}

namespace tirzel::ui {

// Draws the whole page; call between NewFrame and Render.
void run_frame(App& app);

}  // namespace tirzel::ui
