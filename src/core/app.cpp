// Building the application object: files, first scan, settings, update state, first rescan and
// the first update check, in that order.
#include "core/app.h"

#include <algorithm>
#include <cassert>

namespace tirzel {

namespace {

// The ids of the tweaks that are fully on and that no record covers. Covered rows are not
// read at all: their values may be ours. Without the records (`backup_known` false) the scan
// may count our own values, so it serves only until they are read and is not saved.
FirstScan record_first_scan(const Registry& registry, const BackupMap& backup, bool backup_known) {
    FirstScan scan{.done = true, .on_before = {}};
    for (const Tweak& tweak : catalogue()) {
        if (tweak_in_backup(backup, tweak.entries)) continue;
        if (tweak_state(registry, tweak.entries) != TweakState::On) continue;
        scan.on_before.emplace_back(tweak.id);
    }
    if (backup_known) save_first_scan(scan);
    return scan;
}

FirstScan load_or_record_first_scan(const Registry& registry, const BackupMap& backup, bool backup_known) {
    std::optional<FirstScan> stored = load_first_scan();
    if (stored && stored->done) return std::move(*stored);
    return record_first_scan(registry, backup, backup_known);
}

std::shared_ptr<SharedUpdateState> initial_update_state(bool auto_update) {
    if (auto_update)
        return std::make_shared<SharedUpdateState>(UpdateState{UpdateState::Checking{}});
    return std::make_shared<SharedUpdateState>(UpdateState{UpdateState::Off{}});
}

}  // namespace

std::unique_ptr<App> App::create(AppServices services) {
    assert(services.registry && services.clock && services.repainter);
    auto app = std::make_unique<App>();
    app->services = std::move(services);
    LoadedBackup loaded = read_backup_file(app->services.sleep_ms);
    app->backup = std::move(loaded.records);
    app->keep_backup_file_on_save = loaded.unparsable;
    app->backup_unread = loaded.read_error.has_value();
    app->first_scan = load_or_record_first_scan(app->registry(), app->backup, !app->backup_unread);
    app->first_scan_provisional = app->backup_unread;
    app->auto_update = load_settings().auto_update;
    app->update_state = initial_update_state(app->auto_update);
    app->chrome_found = find_chrome().has_value();
    app->last_check = app->now();
    app->show_whats_new = has_after_update_arg(app->services.args);
    // Every other field keeps its initial value: empty, absent, false, the whole catalogue.
    rescan(*app);
    if (app->auto_update) start_update_check(*app);
    return app;
}

bool has_after_update_arg(std::span<const std::string> args) {
    return std::any_of(args.begin(), args.end(),
                       [](const std::string& arg) { return arg == AFTER_UPDATE_ARG; });
}

Status read_unread_backup(App& app) {
    if (!app.backup_unread) return {};
    LoadedBackup loaded = read_backup_file(app.services.sleep_ms);
    if (loaded.read_error) return Failure{"could not read the backup: " + *loaded.read_error};
    app.backup = std::move(loaded.records);
    app.keep_backup_file_on_save = loaded.unparsable;
    app.backup_unread = false;
    if (app.first_scan_provisional) {
        app.first_scan = load_or_record_first_scan(app.registry(), app.backup, true);
        app.first_scan_provisional = false;
    }
    return {};
}

void start_update_check(App& app) {
    app.last_check = app.now();
    app.update_state->store(UpdateState{UpdateState::Checking{}});
    start_update_thread(app.update_state, app.services.repainter, app.services.update);
}

}  // namespace tirzel
