// The page's sections, shared between their files. Each draws into the area it is given and
// keeps nothing between frames.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string_view>

#include "core/app.h"
#include "ui/widgets.h"

namespace tirzel::ui {

// What the page does to the process; tests replace the restart, which does not return.
struct PageEffects {
    std::function<void()> restart;
};

void run_frame(App& app, const PageEffects& effects);
void scroll_page(App& app, const PageEffects& effects);
void page_body(App& app, const PageEffects& effects);

// header.cpp
void title_row(Row& row);
void summary_block(App& app, std::size_t on_count, std::size_t recommended_on,
                   std::size_t recommended_total);
void counts_line(Row& row, std::size_t catalogue_rows, std::size_t on_count,
                 std::size_t recommended_on, std::size_t recommended_total);
void whats_new_box(bool& show_whats_new);
void whats_new_heading(Row& row, bool& show_whats_new);

// action_bar.cpp
void action_bar(App& app, Row& row);
void open_policy_page(const App& app);

// update_section.cpp
void update_section(const UpdateState& copy, App& app, Row& row);

// tweak_row.cpp
void tweak_row(TweakState state, const Tweak& tweak, App& app, std::size_t index);
void tweak_row_head(TweakState state, const Tweak& tweak, App& app, std::size_t index, Row& row);
void badge(std::string_view text, Colour colour);

}  // namespace tirzel::ui
