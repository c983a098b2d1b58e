// One tweak's row: the toggle switch, title and badges, then description and notes.
#include <algorithm>
#include <string>

#include "core/switching.h"
#include "core/text.h"
#include "ui/page.h"

namespace tirzel::ui {

namespace {

// Draws one tweak as a head line of switch, title and badges, with the longer texts beneath it. A
// click is handled in the middle of drawing: the change is made, the status line set and the app
// rescanned before the title is drawn. What is read from app afterwards is therefore already new,
// while the state passed in stays that of the frame's start.
constexpr std::string_view ADBLOCK_ID = "adblock";
constexpr std::string_view ADBLOCK_HINT =
    "Chrome installs it on its next start and then asks once whether to enable it. Click "
    "\"Enable extension\" there.";

FrameStyle badge_frame_style(Colour colour) {
    FrameStyle style;
    style.border = colour;
    style.margin = ImVec2(5.0f, 1.0f);
    return style;
}

// True only for a tweak the first scan found on and whose entries tweak_in_backup does not find in
// the backup.
bool set_before_tirzel(const App& app, const Tweak& tweak) {
    // The badge rests on the records: while they are unknown, a value of ours may look like
    // one set before us.
    if (app.backup_unread) return false;
    const std::vector<std::string>& ids = app.first_scan.on_before;
    if (std::find(ids.begin(), ids.end(), tweak.id) == ids.end()) return false;
    return !tweak_in_backup(app.backup, tweak.entries);
}

bool switched_in_sibling(const App& app, const Tweak& tweak) {
    for (const PolicyEntry& entry : tweak.entries) {
        // The key is lowered but sibling_keys is compared as it stands, so that list must hold its
        // keys in the same lower-case form. One matching entry is enough.
        const std::string key = unicode_lower(backup_key(entry));
        const auto& keys = app.sibling_keys;
        if (std::find(keys.begin(), keys.end(), key) != keys.end()) return true;
    }
    return false;
}

void handle_switch_click(App& app, const Tweak& tweak, std::size_t index, bool on) {
    const bool ok = switch_tweak(app, index, on);
    const std::string title(tweak.title);
    std::string text = ok ? title + ": " + (on ? "on" : "off") : title + ": could not be changed";
    app.status = StatusLine{.text = std::move(text), .ok = ok, .set_at = app.now()};
    // Runs after a failure too, so the page shows what is really set and not what the click asked
    // for.
    rescan(app);
}

void framed_badge(Row& row, std::string_view text, Colour colour) {
    // Opens the row item before the frame, whose constructor takes its start from the cursor. The
    // frame's destructor then draws the border on return, while that item is still open.
    row.next();
    Frame frame(badge_frame_style(colour));
    badge(text, colour);
}

}  // namespace

void tweak_row(TweakState state, const Tweak& tweak, App& app, std::size_t index) {
    {
        // The block ends the row before the description: its destructor closes the last item and
        // moves the cursor below the whole line.
        Row row("##head", false);
        tweak_row_head(state, tweak, app, index, row);
    }
    label(tweak.description);
    if (tweak.warning) label(*tweak.warning, {.colour = AMBER, .size = TextSize::small});
    if (tweak.id == ADBLOCK_ID && state == TweakState::On && !app.adblock_installed) {
        label(ADBLOCK_HINT, {.colour = LIGHT_BLUE, .size = TextSize::small});
    }
    // Looked up after the click: a failure stored by this frame's click shows at once.
    if (const auto error = app.tweak_errors.find(tweak.id); error != app.tweak_errors.end()) {
        label(error->second, {.colour = RED, .size = TextSize::small});
    }
}

void tweak_row_head(TweakState state, const Tweak& tweak, App& app, std::size_t index, Row& row) {
    row.next();
    // The switch flips this local copy, so after a click it holds the wanted value while state
    // keeps the old one until the next frame.
    bool on = state == TweakState::On;
    const std::string switch_id = "##switch_" + std::string(tweak.id);
    if (toggle_switch(switch_id.c_str(), &on)) handle_switch_click(app, tweak, index, on);

    row.next();
    label(tweak.title, strong());
    if (tweak.recommended) framed_badge(row, "Recommended", GREEN);
    if (state == TweakState::On && set_before_tirzel(app, tweak)) {
        framed_badge(row, "Set before Tirzel", LIGHT_BLUE);
    }
    if (state == TweakState::SetDifferently) {
        framed_badge(row, "Set differently by another program", AMBER);
    }
    if (switched_in_sibling(app, tweak)) framed_badge(row, "Also switched in Pellcrest", LIGHT_BLUE);
    if (tweak.id == ADBLOCK_ID && app.adblock_installed) {
        framed_badge(row, "Installed in Chrome", GREEN);
    }
}

void badge(std::string_view text, Colour colour) {
    label(text, {.colour = colour, .size = TextSize::small});
}

}  // namespace tirzel::ui
