// The action bar: the two set buttons, "Undo all" with its confirmation, and Chrome's policy page.
#include <optional>
#include <string>

#include "core/switching.h"
#include "core/tweak_state.h"
#include "ui/page.h"

namespace tirzel::ui {

namespace {

constexpr std::string_view POLICY_PAGE_HOVER =
    "Shows every setting Chrome has received. Click \"Reload policies\" there to apply changes "
    "right away.";

void undo_controls(App& app, Row& row) {
    if (!app.confirm_undo) {
        row.next();
        if (button("Undo all")) app.confirm_undo = true;  // the question shows from the next frame
        return;
    }
    row.next();
    label("Put back every setting from before Tirzel?", {.colour = AMBER});
    row.next();
    if (button("Yes, undo all", {.colour = RED})) undo_all(app);
    row.next();
    if (button("Cancel")) app.confirm_undo = false;
}

}  // namespace

void action_bar(App& app, Row& row) {
    row.next();
    if (button("Apply recommended", strong())) apply_set(app, true);
    row.next();
    if (button("Turn on all")) apply_set(app, false);
    // An unread backup may hold records: "Undo all" reads it first and says if it cannot.
    if (!app.backup.empty() || app.backup_unread) undo_controls(app, row);
    if (!app.chrome_found) return;
    row.next();
    const bool clicked = button("Open chrome://policy");
    hover_text(POLICY_PAGE_HOVER);
    if (clicked) open_policy_page(app);
}

void open_policy_page(const App& app) {
    // Looked up again: Chrome may have moved since start.
    const std::optional<std::string> chrome = find_chrome();
    if (!chrome) return;
    // Never with our own rights: an elevated Chrome would run the user's whole browsing session
    // as administrator, and one of the places searched is writable without elevation. When the
    // desktop cannot start it, Chrome is not started at all.
    const Status started = app.services.start_as_desktop_user(*chrome, {"chrome://policy"});
    (void)started;  // a failed start is not reported
}

}  // namespace tirzel::ui
