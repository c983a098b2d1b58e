// The update section: the state's text, "Check for updates" and the automatic-update checkbox.
#include <string>
#include <utility>
#include <variant>

#include "core/data_files.h"
#include "ui/page.h"

namespace tirzel::ui {

namespace {

// Draws the update state and lets the user start a check or change the automatic setting. Each
// frame works from the state handed in as copy: it picks the text, decides whether the button
// appears, and tells what switching the checkbox off may replace. A changed checkbox goes to app
// and the saved settings first, then acts on the update state.
struct StateText {
    std::string text;
    Colour colour;
};

StateText state_text(const UpdateState& copy) {
    struct Visitor {
        StateText operator()(const UpdateState::Checking&) const {
            return {"Checking for updates...", GREY};
        }
        StateText operator()(const UpdateState::UpToDate&) const { return {"Up to date", GREY}; }
        StateText operator()(const UpdateState::Downloading& s) const {
            return {"Downloading v" + s.version + "...", LIGHT_BLUE};
        }
        StateText operator()(const UpdateState::Installed& s) const {
            return {"v" + s.version + " installed, restarting...", GREEN};
        }
        StateText operator()(const UpdateState::Failed& s) const {
            return {"Update check failed: " + s.message, AMBER};
        }
        StateText operator()(const UpdateState::Off&) const {
            return {"Automatic update checks are off", GREY};
        }
    };
    // The visitor needs an overload for each alternative, so a new state without a text does not
    // compile.
    return std::visit(Visitor{}, copy.value);
}

bool has_ended(const UpdateState& copy) {
    return copy.is<UpdateState::UpToDate>() || copy.is<UpdateState::Failed>();
}

}  // namespace

void update_section(const UpdateState& copy, App& app, Row& row) {
    const StateText status = state_text(copy);
    row.next();
    label(status.text, {.colour = status.colour});

    // No button while checking, downloading or installed.
    if (has_ended(copy) || copy.is<UpdateState::Off>()) {
        row.next();
        if (small_button("Check for updates")) start_update_check(app);
    }

    row.next();
    bool auto_update = app.auto_update;
    // Everything below runs only in the frame in which the box was changed.
    if (!checkbox("Update automatically (on start and every 30 minutes)", &auto_update)) return;
    app.auto_update = auto_update;
    save_settings(Settings{.auto_update = auto_update});
    if (auto_update) {
        start_update_check(app);
    } else if (has_ended(copy)) {
        app.update_state->store(UpdateState{UpdateState::Off{}});
    }
}

}  // namespace tirzel::ui
