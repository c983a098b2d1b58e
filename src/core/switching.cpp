// Switching tweaks with backup and restore. A value's first record is kept until it has been
// written back, so everything switched on can be put back as it was.
#include "core/switching.h"

#include <vector>

#include "core/app.h"

namespace tirzel {

namespace {

// Every save of the records goes through here, so that a file unreadable at start is kept.
Status save_records(App& app) {
    Status saved = save_backup(app.backup, app.keep_backup_file_on_save);
    if (saved.ok()) app.keep_backup_file_on_save = false;
    return saved;
}

RegValue to_reg_value(const WantedValue& wanted) {
    if (const auto* number = std::get_if<WantedDword>(&wanted)) return Dword{number->value};
    return Str{std::string(std::get<WantedStr>(wanted).text)};
}

Status switch_on(App& app, const Tweak& tweak) {
    for (const PolicyEntry& entry : tweak.entries) {
        std::string key = backup_key(entry);
        if (!app.backup.contains(key))
            app.backup.emplace(std::move(key), app.registry().read_value(entry.path, entry.name));
    }
    // The records must be on disk before the first value changes.
    if (Status saved = save_records(app); !saved.ok()) return saved;
    for (const PolicyEntry& entry : tweak.entries) {
        if (Status written =
                app.registry().write_value(entry.path, entry.name, to_reg_value(entry.wanted));
            !written.ok())
            return written;
    }
    return {};
}

// Records are dropped only once every value of the tweak is back: dropping them one by one
// would make a retry after a failed restore delete the values already put back.
Status switch_off(App& app, const Tweak& tweak) {
    for (const PolicyEntry& entry : tweak.entries) {
        const auto record = app.backup.find(backup_key(entry));
        const RegValue restore = record != app.backup.end() ? record->second : RegValue{Missing{}};
        if (Status written = app.registry().write_value(entry.path, entry.name, restore);
            !written.ok())
            return written;
    }
    for (const PolicyEntry& entry : tweak.entries) app.backup.erase(backup_key(entry));
    if (Status saved = save_records(app); !saved.ok()) return saved;
    app.registry().remove_empty_keys(REMOVABLE_KEYS);
    return {};
}

void set_failure_status(App& app, std::string text) {
    app.status = StatusLine{std::move(text), false, app.now()};
}

}  // namespace

bool switch_tweak(App& app, std::size_t index, bool on) {
    const Tweak& tweak = app.catalogue[index];
    const Status outcome = on ? switch_on(app, tweak) : switch_off(app, tweak);
    if (!outcome.ok()) {
        app.tweak_errors.insert_or_assign(tweak.id, outcome.error);
        return false;
    }
    app.tweak_errors.erase(tweak.id);
    app.show_policy_hint = true;
    return true;
}

void apply_set(App& app, bool recommended_only) {
    int switched = 0, failed = 0;
    for (std::size_t i = 0; i < app.catalogue.size(); ++i) {
        if (recommended_only && !app.catalogue[i].recommended) continue;
        if (i < app.tweak_states.size() && app.tweak_states[i] == TweakState::On) continue;
        (switch_tweak(app, i, true) ? switched : failed) += 1;
    }
    rescan(app);
    if (failed > 0) {
        set_failure_status(app, std::to_string(switched) + " switched on, " +
                                    std::to_string(failed) + " failed (see the red text below).");
    } else if (switched > 0) {
        app.status = StatusLine{
            "Done: " + std::to_string(switched) + " switched on. Your old settings are backed up.",
            true, app.now()};
    } else {
        set_status(app, "Everything in this set is already on.");
    }
}

void undo_all(App& app) {
    const BackupMap snapshot = app.backup;
    std::vector<std::string> messages;
    for (const auto& [key, value] : snapshot) {
        const std::size_t bar = key.find('|');
        if (bar == std::string::npos) continue;  // only an edited file holds such a key
        const std::string_view path = std::string_view(key).substr(0, bar);
        const std::string_view name = std::string_view(key).substr(bar + 1);
        if (Status written = app.registry().write_value(path, name, value); !written.ok()) {
            messages.push_back(std::move(written.error));
            continue;
        }
        app.backup.erase(key);
    }
    if (Status saved = save_records(app); !saved.ok())
        messages.push_back(std::move(saved.error));
    app.registry().remove_empty_keys(REMOVABLE_KEYS);
    app.confirm_undo = false;
    app.show_policy_hint = true;
    rescan(app);

    if (messages.empty()) {
        set_status(app, "Undone: Chrome is back to how it was before Tirzel.");
        return;
    }
    std::string joined;
    for (const std::string& message : messages) {
        if (!joined.empty()) joined += "; ";
        joined += message;
    }
    set_failure_status(app, "Some settings could not be put back: " + joined);
}

void set_status(App& app, std::string text) {
    app.status = StatusLine{std::move(text), true, app.now()};
}

}  // namespace tirzel
