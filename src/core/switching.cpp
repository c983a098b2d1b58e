// Switching tweaks with backup and restore. A value's first record is kept until it has been
// written back, so everything switched on can be put back as it was.
#include "core/switching.h"

#include <array>
#include <cstdio>
#include <functional>
#include <map>
#include <vector>

#include "core/app.h"
#include "platform/utf16.h"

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

// Code points that would break the status line, hide themselves or reorder the text around them.
bool shown_escaped(char32_t code) {
    return code < 0x20 || (code >= 0x7F && code <= 0x9F) || code == 0x061C || (code >= 0x200B && code <= 0x200F) ||
           (code >= 0x2028 && code <= 0x202E) || (code >= 0x2060 && code <= 0x2069) || code == 0xFEFF;
}

// A key from the file as the user may see it: quoted, invisible and control characters
// written as escapes, invalid UTF-8 as U+FFFD, and a long key cut short.
std::string shown_key(std::string_view key) {
    constexpr std::size_t max_shown = 160;  // code points
    std::string out = "\"";
    std::size_t shown = 0;
    for (std::size_t at = 0; at < key.size(); ++shown) {
        if (shown == max_shown) {
            out += "...";
            break;
        }
        const Utf8Char c = decode_utf8_at(key, at);
        at += c.length;
        if (c.code_point == U'"') {
            out += "\\\"";
        } else if (shown_escaped(c.code_point)) {
            std::array<char, 12> escaped{};
            std::snprintf(escaped.data(), escaped.size(), "\\u{%x}", static_cast<unsigned>(c.code_point));
            out += escaped.data();
        } else {
            append_utf8(out, c.code_point);
        }
    }
    return out + "\"";
}

// Only a record of a catalogue entry is ever written back: any other key in the file names a
// place of someone else's choosing. Keys compare with exact case, as the program writes them.
std::map<std::string, const PolicyEntry*, std::less<>> catalogue_places(std::span<const Tweak> tweaks) {
    std::map<std::string, const PolicyEntry*, std::less<>> places;
    for (const Tweak& tweak : tweaks)
        for (const PolicyEntry& entry : tweak.entries) places.emplace(backup_key(entry), &entry);
    return places;
}

}  // namespace

bool switch_tweak(App& app, std::size_t index, bool on) {
    const Tweak& tweak = app.catalogue[index];
    Status outcome = read_unread_backup(app);
    if (outcome.ok()) outcome = on ? switch_on(app, tweak) : switch_off(app, tweak);
    if (!outcome.ok()) {
        app.tweak_errors.insert_or_assign(tweak.id, outcome.error);
        return false;
    }
    app.tweak_errors.erase(tweak.id);
    app.show_policy_hint = true;
    return true;
}

void apply_set(App& app, bool recommended_only) {
    // Read once here rather than failing, after the same wait, in every row.
    if (Status loaded = read_unread_backup(app); !loaded.ok()) {
        set_failure_status(app, "Nothing was switched on: " + loaded.error);
        return;
    }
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
    if (Status loaded = read_unread_backup(app); !loaded.ok()) {
        app.confirm_undo = false;
        set_failure_status(app, "Nothing was put back: " + loaded.error);
        return;
    }
    // Foreign records stay in the file untouched. The first few are named; a file full of them
    // must not bury the other messages.
    constexpr int max_named = 5;
    const auto places = catalogue_places(app.catalogue);
    const BackupMap snapshot = app.backup;
    std::vector<std::string> messages;
    int foreign = 0;
    for (const auto& [key, value] : snapshot) {
        const auto place = places.find(key);
        if (place == places.end()) {
            if (++foreign <= max_named)
                messages.push_back(shown_key(key) +
                                   " is not a Tirzel setting (the backup file was edited outside Tirzel)");
            continue;
        }
        const PolicyEntry& entry = *place->second;
        if (Status written = app.registry().write_value(entry.path, entry.name, value); !written.ok()) {
            messages.push_back(std::move(written.error));
            continue;
        }
        app.backup.erase(key);
    }
    if (foreign > max_named)
        messages.push_back(std::to_string(foreign - max_named) + " more records are not Tirzel settings");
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
