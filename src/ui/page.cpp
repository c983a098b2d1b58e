// The page: the window-filling frame, the scroll area and page_body, which calls the sections
// in screen order and runs the three timers (status line, automatic check, restart).
#include "ui/page.h"

#include <algorithm>

#include "core/catalogue.h"
#include "imgui_internal.h"
#include "ui/ui.h"
#include "update/restart.h"

namespace tirzel::ui {

namespace {

using namespace std::chrono_literals;

constexpr std::string_view INTRO =
    "Makes Google Chrome more private and faster using Chrome's own settings. Everything can "
    "be undone.";
constexpr std::string_view KEEPS_WORKING =
    "Keeps working: Google sync, Netflix and Spotify, Claude in Chrome and all your extensions.";
constexpr std::string_view CHROME_NOT_FOUND =
    "Google Chrome was not found on this PC. The settings still get saved and apply once Chrome "
    "is installed.";
constexpr std::string_view WHILE_GAMING_SUBTITLE =
    "For when Chrome stays open in the background while you play THE FINALS or other games.";
constexpr std::string_view FOOTNOTE =
    "Tirzel never touches Google sync, sign-in, Widevine (Netflix), Safe Browsing or extension "
    "rules. Backups are kept in C:\\ProgramData\\Tirzel.";

constexpr auto STATUS_SHOWN_FOR = 12s;
// While a message shows, frames come at least this often when a repainter is set, so an otherwise
// idle page drops the message at most about half a second late.
constexpr auto STATUS_REPAINT = 500ms;
// 1800 s are the 30 minutes that CHANGE_LOG in header.cpp promises; change both together.
constexpr auto AUTO_CHECK_INTERVAL = 1800s;
constexpr auto RESTART_AFTER = 1500ms;
constexpr auto RESTART_REPAINT = 300ms;

struct Counts {
    std::size_t on = 0;
    std::size_t recommended_total = 0;
    std::size_t recommended_on = 0;
};

// Without a repainter the request is dropped, and the timers then advance only when something else
// causes a frame.
void repaint_after(const App& app, std::chrono::nanoseconds delay) {
    if (app.services.repainter) app.services.repainter->request_repaint_after(delay);
}

// The states and the catalogue are matched by index but may differ in length. With 5 tweaks and 3
// states, recommended_total covers all 5, while recommended_on looks at the first 3.
Counts count_tweaks(const App& app) {
    Counts counts;
    // The comparison binds tighter than +=, so each state adds 0 or 1.
    for (TweakState state : app.tweak_states) counts.on += state == TweakState::On;
    for (const Tweak& tweak : app.catalogue) counts.recommended_total += tweak.recommended;
    const std::size_t both = std::min(app.tweak_states.size(), app.catalogue.size());
    for (std::size_t i = 0; i < both; ++i) {
        counts.recommended_on += app.tweak_states[i] == TweakState::On && app.catalogue[i].recommended;
    }
    return counts;
}

// An expired status is not cleared, just no longer drawn. Returning early also ends the repaint
// requests, so an idle page can rest again.
void status_line(const App& app) {
    if (!app.status) return;
    if (elapsed_between(app.status->set_at, app.now()) >= STATUS_SHOWN_FOR) return;
    label(app.status->text, {.colour = app.status->ok ? GREEN : RED});
    repaint_after(app, STATUS_REPAINT);
}

// Runs in the two states a new check may follow, up to date or failed; in the others it neither
// starts a check nor asks for a frame.
void auto_check_timer(App& app, const UpdateState& copy) {
    if (!app.auto_update) return;
    if (!copy.is<UpdateState::UpToDate>() && !copy.is<UpdateState::Failed>()) return;
    const std::chrono::nanoseconds elapsed = elapsed_between(app.last_check, app.now());
    if (elapsed >= AUTO_CHECK_INTERVAL) {
        start_update_check(app);
        return;
    }
    // The check above keeps this delay positive: 600 s after the last check it asks for a frame in
    // 1200 s.
    repaint_after(app, AUTO_CHECK_INTERVAL - elapsed);
}

void restart_timer(App& app, const UpdateState& copy, const PageEffects& effects) {
    if (!copy.is<UpdateState::Installed>()) return;
    // The moment is kept in App because the page holds nothing between frames. It is set once, by
    // the first frame that sees the installed state, so the delay counts from when the user could
    // first see it.
    if (!app.installed_seen) app.installed_seen = app.now();
    if (elapsed_between(*app.installed_seen, app.now()) > RESTART_AFTER) {
        // A replacement that returns is called again in each later frame while the state stays
        // installed, since installed_seen is not reset.
        effects.restart();
        return;
    }
    repaint_after(app, RESTART_REPAINT);
}

// The page is the only window: ImGui's Ctrl+Tab window switcher, which starts in NewFrame,
// would only lay its list and highlight over it. Ended before anything of it is drawn.
void keep_window_switcher_out() {
    ImGuiContext& g = *GImGui;
    g.NavWindowingTarget = nullptr;
    g.NavWindowingTargetAnim = nullptr;
    g.NavWindowingHighlightAlpha = 0.0f;
}

void tweak_group(App& app, TweakGroup group) {
    space(10.0f);
    label(group_heading(group), {.colour = GREEN, .size = TextSize::group_heading});
    if (group == TweakGroup::WhileGaming) {
        label(WHILE_GAMING_SUBTITLE, {.colour = GREY, .size = TextSize::small});
    }
    // A tweak without a state yet is not drawn. The index passed on is the place in the catalogue,
    // not the place within the group.
    for (std::size_t i = 0; i < app.catalogue.size() && i < app.tweak_states.size(); ++i) {
        const Tweak& tweak = app.catalogue[i];
        if (tweak.group != group) continue;
        const TweakState state = app.tweak_states[i];
        // Rows repeat the same widgets, so the tweak's id keeps their ImGui IDs apart. Both ends
        // are passed because a string_view need not end in a null character.
        ImGui::PushID(tweak.id.data(), tweak.id.data() + tweak.id.size());
        {
            Frame frame(group_frame_style());
            tweak_row(state, tweak, app, i);
        }
        ImGui::PopID();
    }
}

}  // namespace

void run_frame(App& app) {
    run_frame(app, PageEffects{.restart = [] { restart_after_update(); }});
}

void run_frame(App& app, const PageEffects& effects) {
    keep_window_switcher_out();
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    // Position and size apply to the next Begin, so they are set before it, and in each frame so
    // that the page follows the window.
    ImGui::SetNextWindowPos(viewport->WorkPos);
    ImGui::SetNextWindowSize(viewport->WorkSize);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(points(8.0f), points(8.0f)));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, PANEL.vec4());
    // The wheel is left to the scroll area inside, and nothing is saved because the place is set
    // anew in each frame.
    constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                       ImGuiWindowFlags_NoSavedSettings |
                                       ImGuiWindowFlags_NoBringToFrontOnFocus |
                                       ImGuiWindowFlags_NoScrollWithMouse;
    ImGui::Begin("##page", nullptr, flags);
    // Begin has already taken these values. Popping them here keeps them from child windows and
    // popups opened by the sections; the 3 must match the style variables pushed above.
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(3);
    scroll_page(app, effects);
    // Asked after the sections have run, so that what they requested while drawing counts in this
    // frame.
    const bool wants_frame = take_frame_request();
    ImGui::End();
    if (wants_frame && app.services.repainter) app.services.repainter->request_repaint();
}

void scroll_page(App& app, const PageEffects& effects) {
    // Size zero: the area takes the whole frame, also when the page is shorter.
    ImGui::BeginChild("##scroll", ImVec2(0.0f, 0.0f), false, ImGuiWindowFlags_NavFlattened);
    page_body(app, effects);
    ImGui::EndChild();
}

void page_body(App& app, const PageEffects& effects) {
    {
        Row row("##title_row", false);
        title_row(row);
    }
    label(INTRO);
    label(KEEPS_WORKING, {.colour = LIGHT_BLUE});
    if (!app.chrome_found) label(CHROME_NOT_FOUND, {.colour = AMBER});
    space(6.0f);

    // Counted before the rows are drawn, so a switch changed further down shows in the summary
    // from the next frame.
    const Counts counts = count_tweaks(app);
    {
        Frame frame(group_frame_style());
        summary_block(app, counts.on, counts.recommended_on, counts.recommended_total);
    }
    if (app.show_whats_new) {
        Frame frame(group_frame_style(GREEN));
        whats_new_box(app.show_whats_new);
    }
    status_line(app);

    // One snapshot serves the update row and both timers, so they agree within a frame even if the
    // shared state changes meanwhile.
    const UpdateState copy = app.update_state->copy();
    {
        Row row("##update_row", true);
        update_section(copy, app, row);
    }
    auto_check_timer(app, copy);
    // Comes after the update row, so that row has handled the installed state before a restart. A
    // restart that does not return leaves the groups below undrawn.
    restart_timer(app, copy, effects);

    for (TweakGroup group : all_groups) tweak_group(app, group);
    space(12.0f);
    label(FOOTNOTE, {.colour = GREY, .size = TextSize::small});
}

}  // namespace tirzel::ui
