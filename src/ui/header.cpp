// The title row, the summary block (counts, action bar, policy hint, managed note) and the
// what's-new box.
#include <string>

#include "platform/app_info.h"
#include "core/catalogue.h"
#include "reg/registry.h"
#include "ui/page.h"

namespace tirzel::ui {

namespace {

constexpr std::string_view POLICY_HINT =
    "Most changes work right away. If one doesn't show yet, open chrome://policy and click "
    "\"Reload policies\", or restart Chrome.";
constexpr std::string_view MANAGED_NOTE =
    "While settings are set, Chrome's menu says \"Managed by your organization\". That is normal "
    "and only means these settings are locked in. It disappears after Undo all.";
constexpr std::string_view CHANGE_LOG =
    "New While gaming group: background tabs freeze and wake up less, no background network or "
    "time checks, and optional switches that make Chrome give way to your game, limit its RAM, "
    "and stop Cast and autoplay. The app now also checks for updates every 30 minutes while "
    "it's open.";

// The result is a new string, and the views handed to label stay valid because the temporary lives
// until the end of the calling statement. Reserving both lengths first means the two appends need
// no second allocation.
std::string with_prefix(std::string_view prefix, std::string_view text) {
    std::string joined;
    joined.reserve(prefix.size() + text.size());
    joined.append(prefix).append(text);
    return joined;
}

// True as soon as the key holds a value or a subkey, whoever wrote it, so the managed note does
// not depend on the tweak states or on the counts.
bool policy_key_in_use(const Registry& registry) {
    // Both enumerations run every frame, whatever the first one finds.
    const bool has_values = !registry.list_values(POLICY_KEY).empty();
    // A key with no values of its own but with a subkey still counts as in use.
    const bool has_subkeys = !registry.list_subkeys(POLICY_KEY).empty();
    return has_values || has_subkeys;
}

}  // namespace

void title_row(Row& row) {
    row.next();
    label(APP_NAME, {.colour = GREEN, .size = TextSize::heading, .strong = true});
    row.next();
    label(with_prefix("v", APP_VERSION), {.colour = GREY});
}

void summary_block(App& app, std::size_t on_count, std::size_t recommended_on,
                   std::size_t recommended_total) {
    {
        // The braces destroy this Row before the action bar's Row is constructed, so the two never
        // overlap.
        Row row("##counts_line", false);
        counts_line(row, app.catalogue.size(), on_count, recommended_on, recommended_total);
    }
    {
        Row row("##action_bar", true);
        action_bar(app, row);
    }
    if (app.show_policy_hint) label(POLICY_HINT, {.colour = GREY, .size = TextSize::small});
    // The registry is read again in each frame, so the note goes away with the first frame drawn
    // after the key has become empty.
    if (policy_key_in_use(app.registry())) {
        label(MANAGED_NOTE, {.colour = GREY, .size = TextSize::small});
    }
}

// With 40 catalogue rows, 12 switched on and 9 of 15 recommended ones among them, the row reads
// "12 of 40 on" and then "(recommended: 9 of 15)".
void counts_line(Row& row, std::size_t catalogue_rows, std::size_t on_count,
                 std::size_t recommended_on, std::size_t recommended_total) {
    row.next();
    label(std::to_string(on_count) + " of " + std::to_string(catalogue_rows) + " on",
          strong(TextSize::heading));
    row.next();
    label("(recommended: " + std::to_string(recommended_on) + " of " +
              std::to_string(recommended_total) + ")",
          {.colour = GREY});
}

// The flag is the caller's own: page_body passes app.show_whats_new by reference and tests it
// before it opens the frame around this box.
void whats_new_box(bool& show_whats_new) {
    {
        Row row("##whats_new_heading", false);
        whats_new_heading(row, show_whats_new);
    }
    label(CHANGE_LOG);
}

void whats_new_heading(Row& row, bool& show_whats_new) {
    row.next();
    label(with_prefix("Updated to v", APP_VERSION), {.colour = GREEN, .strong = true});
    row.next();
    // The click clears the caller's flag in the middle of the frame. The change log below is still
    // drawn this once, and the box is gone from the next frame on.
    if (small_button("OK")) show_whats_new = false;
}

}  // namespace tirzel::ui
