// The dark look on ImGui's style, and the fonts of the four text sizes as the atlas holds them.
#include "ui/theme.h"

namespace tirzel::ui {

namespace {

// Builds the style value for the dark look and answers which font and how many pixels a size in
// points means. dark_style works on its own copy, while font and points read the current ImGui
// context on each call, so one must exist. Scale enters twice, as dpi_scale in the style and as
// the body font's size in points, and the two must agree.
ImVec4 grey(int level, float alpha = 1.0f) {
    return ImVec4(level / 255.0f, level / 255.0f, level / 255.0f, alpha);
}

}  // namespace

ImGuiStyle dark_style(float dpi_scale) {
    ImGuiStyle style;
    // Fills every colour first, so those not set below keep ImGui's dark defaults.
    ImGui::StyleColorsDark(&style);
    ImVec4* c = style.Colors;
    c[ImGuiCol_Text] = TEXT.vec4();
    c[ImGuiCol_TextDisabled] = grey(100);
    c[ImGuiCol_WindowBg] = PANEL.vec4();
    c[ImGuiCol_ChildBg] = grey(0, 0.0f);
    c[ImGuiCol_PopupBg] = PANEL.vec4();
    c[ImGuiCol_Border] = BORDER.vec4();
    c[ImGuiCol_BorderShadow] = grey(0, 0.0f);
    c[ImGuiCol_FrameBg] = grey(60);
    c[ImGuiCol_FrameBgHovered] = grey(70);
    c[ImGuiCol_FrameBgActive] = grey(55);
    c[ImGuiCol_Button] = grey(60);
    c[ImGuiCol_ButtonHovered] = grey(70);
    c[ImGuiCol_ButtonActive] = grey(55);
    c[ImGuiCol_CheckMark] = grey(210);
    c[ImGuiCol_Header] = SELECTION.vec4();
    c[ImGuiCol_HeaderHovered] = SELECTION.vec4();
    c[ImGuiCol_HeaderActive] = SELECTION.vec4();
    c[ImGuiCol_TextSelectedBg] = SELECTION.vec4();
    c[ImGuiCol_ScrollbarBg] = grey(0, 0.0f);
    c[ImGuiCol_ScrollbarGrab] = grey(60);
    c[ImGuiCol_ScrollbarGrabHovered] = grey(80);
    c[ImGuiCol_ScrollbarGrabActive] = grey(100);
    c[ImGuiCol_NavHighlight] = grey(192);

    style.WindowPadding = ImVec2(8.0f, 8.0f);
    style.WindowRounding = 0.0f;
    style.WindowBorderSize = 0.0f;
    style.ChildRounding = CORNER_RADIUS;
    style.ChildBorderSize = BORDER_WIDTH;
    style.PopupRounding = CORNER_RADIUS;
    style.PopupBorderSize = BORDER_WIDTH;
    style.FramePadding = ImVec2(4.0f, 2.0f);
    style.FrameRounding = 2.0f;
    style.ItemSpacing = ImVec2(8.0f, 3.0f);
    style.ItemInnerSpacing = ImVec2(6.0f, 4.0f);
    style.ScrollbarSize = 10.0f;
    style.ScrollbarRounding = 5.0f;
    style.GrabRounding = 2.0f;
    // Must follow the sizes above, as it multiplies what is already set.
    style.ScaleAllSizes(dpi_scale);
    return style;
}

ImFont* font(TextSize size) {
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    // A size's place in ATLAS_ORDER is its font's index in the atlas; with fewer fonts loaded, the
    // later sizes fall through to the current font.
    for (int i = 0; i < atlas->Fonts.Size && i < IM_ARRAYSIZE(ATLAS_ORDER); ++i) {
        if (ATLAS_ORDER[i] == size) return atlas->Fonts[i];
    }
    return ImGui::GetFont();
}

float points(float value) {
    const ImFont* body = font(TextSize::body);
    // With a body font of 26 pixels for its 13 points, a value of 4 gives 8.
    return body ? value * body->FontSize / text_points(TextSize::body) : value;
}

}  // namespace tirzel::ui
