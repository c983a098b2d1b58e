// The one application object: every piece of state that outlives a frame.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/app_info.h"
#include "core/catalogue.h"
#include "core/data_files.h"
#include "core/tweak_state.h"
#include "platform/clock.h"
#include "platform/desktop_user.h"
#include "platform/platform.h"
#include "update/repaint.h"
#include "update/update_check.h"
#include "update/update_state.h"

namespace tirzel {

struct StatusLine {
    std::string text;
    bool ok = true;
    Instant set_at{};
};

// What the application object is given instead of reaching for globals.
struct AppServices {
    const Registry* registry = nullptr;
    const Clock* clock = nullptr;
    std::shared_ptr<Repainter> repainter;  // the GUI context, as far as update threads see it
    UpdateConfig update;                   // base_url defaults to the build's UPDATE_BASE_URL
    std::vector<std::string> args;         // the command line, program path first
    std::function<void(int)> sleep_ms = platform::sleep_ms;  // pauses between reads of a busy backup
    // How Chrome is started: with the desktop user's rights, never with ours.
    std::function<Status(const std::string&, const std::vector<std::string>&)> start_as_desktop_user =
        platform::start_process_as_desktop_user;
};

struct App {
    std::vector<TweakState> tweak_states;
    BackupMap backup;
    FirstScan first_scan;
    std::unordered_map<std::string_view, std::string> tweak_errors;  // keys point into the catalogue
    std::optional<StatusLine> status;
    std::vector<std::string> sibling_keys;
    std::shared_ptr<SharedUpdateState> update_state;
    std::span<const Tweak> catalogue = tirzel::catalogue();
    Instant last_check{};
    std::optional<Instant> installed_seen;
    bool auto_update = true;
    bool confirm_undo = false;
    bool show_policy_hint = false;
    bool adblock_installed = false;
    bool chrome_found = false;
    bool show_whats_new = false;
    // "backup.json" did not parse at start: the first save keeps it under another name, even
    // if it parses by then, since its records are not in `backup`.
    bool keep_backup_file_on_save = false;
    // "backup.json", or the data folder that holds it, is there but could not be read: `backup`
    // does not hold its records, so every switch and "Undo all" reads it first and stops while
    // it cannot.
    bool backup_unread = false;
    // The first scan was made without the records, so it may count our own values as set
    // before: it is not saved, and is taken again once the records are read.
    bool first_scan_provisional = false;

    AppServices services;

    const Registry& registry() const { return *services.registry; }
    Instant now() const { return services.clock->now(); }

    // Loads the three data files (recording the first scan when there is none), looks for
    // Chrome, creates the update state, runs the first rescan and, with automatic updates on,
    // starts the first check. The toolkit's look is the caller's, installed just before.
    static std::unique_ptr<App> create(AppServices services);
};

bool has_after_update_arg(std::span<const std::string> args);

// While the backup is unread, reads it again; once it reads, its records are the backup and a
// provisional first scan is taken again. Failure: "could not read the backup: {}", and then
// nothing has changed.
Status read_unread_backup(App& app);

// Sets last_check, stores Checking and starts an update thread.
void start_update_check(App& app);

}  // namespace tirzel
