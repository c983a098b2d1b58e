// Tweak states from the registry, backup coverage, the sibling tool's keys, the ad-blocker in
// Chrome's profiles and the search for chrome.exe.
#include "core/tweak_state.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/app.h"
#include "core/text.h"
#include "engine_fixture.h"
#include "platform/platform.h"

namespace tirzel {
namespace {

using test::EngineWorld;
using test::tweak_by_id;

// The FindChrome tests compare paths as text, so the expected ones are built with the platform's
// own join: another separator would fail the comparison even if it named the same file.
std::string join(std::string base, std::initializer_list<std::string_view> parts) {
    for (std::string_view part : parts) base = platform::join_path(base, part);
    return base;
}

// Off is kept for a value that is not there. A stored value of the wrong type, size or number is
// SetDifferently, even if its bytes are all zero.
TEST(TweakState, SingleDwordEntryMatchesOnlyAnEqualDword) {
    const Tweak& metrics = tweak_by_id("metrics");  // wants Dword 0
    // The rows write this entry alone, so On can be reached only while metrics has a single entry;
    // with a second one left absent, dword_zero would give SetDifferently.
    const PolicyEntry& entry = metrics.entries[0];
    struct Case {
        const char* name;
        std::function<void(EngineWorld&)> setup;
        TweakState expected;
    };
    const Case cases[] = {
        {"dword_zero", [&](EngineWorld& w) { w.set_dword(entry.path, entry.name, 0); },
         TweakState::On},
        {"dword_one", [&](EngineWorld& w) { w.set_dword(entry.path, entry.name, 1); },
         TweakState::SetDifferently},
        {"text_zero", [&](EngineWorld& w) { w.set_sz(entry.path, entry.name, "0"); },
         TweakState::SetDifferently},
        {"absent", [](EngineWorld&) {}, TweakState::Off},
        {"eight_byte_dword",
         [&](EngineWorld& w) {
             // Only the first four bytes count: they hold 0, and the sevens behind them are
             // ignored, so the state is On.
             w.memory.set_raw(entry.path, entry.name, reg::reg_dword, {0, 0, 0, 0, 7, 7, 7, 7});
         },
         TweakState::On},
        {"two_byte_dword",
         [&](EngineWorld& w) {
             // Two bytes are too few for a dword. They must not be padded with zeros to 0, which
             // would match.
             w.memory.set_raw(entry.path, entry.name, reg::reg_dword,
                              std::vector<std::uint8_t>(2, 0));
         },
         TweakState::SetDifferently},
        {"qword_zero",
         [&](EngineWorld& w) {
             // These bytes also begin with four zeros, as in eight_byte_dword, so it is the type
             // alone that keeps this from being On.
             w.memory.set_raw(entry.path, entry.name, reg::reg_qword,
                              std::vector<std::uint8_t>(8, 0));
         },
         TweakState::SetDifferently},
        {"binary_zero",
         [&](EngineWorld& w) {
             w.memory.set_raw(entry.path, entry.name, reg::reg_binary, {0, 0, 0, 0});
         },
         TweakState::SetDifferently},
        {"other_value_in_key", [&](EngineWorld& w) { w.set_dword(entry.path, "SomethingElse", 0); },
         TweakState::Off},
    };
    // A new world for each row keeps a value written by one row from deciding the state in the
    // next.
    for (const Case& c : cases) {
        EngineWorld world;
        c.setup(world);
        EXPECT_EQ(tweak_state(world.registry, metrics.entries), c.expected) << c.name;
    }
}

// Text counts as wanted when stored as REG_SZ or REG_EXPAND_SZ, whatever the case of its ASCII
// letters. It is compared in full: a trailing blank is not trimmed and a prefix is not enough.
TEST(TweakState, WantedTextMatchesIgnoringAsciiCaseOnly) {
    const Tweak& webrtc_ip = tweak_by_id("webrtc_ip");
    const PolicyEntry& entry = webrtc_ip.entries[0];
    struct Case {
        const char* name;
        std::string_view text;
        std::uint32_t type;
        TweakState expected;
    };
    const Case cases[] = {
        {"exact", "default_public_interface_only", reg::reg_sz, TweakState::On},
        {"upper_case", "DEFAULT_PUBLIC_INTERFACE_ONLY", reg::reg_sz, TweakState::On},
        {"upper_case_expand_sz", "DEFAULT_PUBLIC_INTERFACE_ONLY", reg::reg_expand_sz,
         TweakState::On},
        {"trailing_blank", "default_public_interface_only ", reg::reg_sz,
         TweakState::SetDifferently},
        {"prefix_only", "default_public", reg::reg_sz, TweakState::SetDifferently},
        {"empty", "", reg::reg_sz, TweakState::SetDifferently},
        {"as_binary", "default_public_interface_only", reg::reg_binary, TweakState::SetDifferently},
    };
    for (const Case& c : cases) {
        EngineWorld world;
        // Passing the type along lets as_binary store the very text that gives On as REG_SZ, so
        // only the type can make the difference.
        world.set_sz(entry.path, entry.name, c.text, c.type);
        EXPECT_EQ(tweak_state(world.registry, webrtc_ip.entries), c.expected) << c.name;
    }
    // The table stores text in each of its rows, so a number where text is wanted needs a case of
    // its own.
    EngineWorld world;
    world.set_dword(entry.path, entry.name, 0);
    EXPECT_EQ(tweak_state(world.registry, webrtc_ip.entries), TweakState::SetDifferently)
        << "dword for text";
}

// On needs all entries to match and Off needs all of them absent; any mixture is SetDifferently.
// So two matches and a gap are not On, and one differing value beside two gaps is not Off.
TEST(TweakState, ThreeEntriesCombine) {
    const Tweak& surveys = tweak_by_id("surveys");  // three entries wanting Dword 0
    struct Case {
        const char* name;
        // 0 is the wanted value here, so absence needs a state of its own and cannot be written as
        // 0.
        std::optional<std::uint32_t> values[3];  // nullopt: absent
        TweakState expected;
    };
    const Case cases[] = {
        {"all_match", {0u, 0u, 0u}, TweakState::On},
        {"two_match_one_absent", {0u, std::nullopt, 0u}, TweakState::SetDifferently},
        {"all_absent", {std::nullopt, std::nullopt, std::nullopt}, TweakState::Off},
        {"one_different_two_absent", {std::nullopt, 1u, std::nullopt}, TweakState::SetDifferently},
        {"all_different", {1u, 2u, 3u}, TweakState::SetDifferently},
        {"last_differs", {0u, 0u, 1u}, TweakState::SetDifferently},
    };
    for (const Case& c : cases) {
        EngineWorld world;
        // The bound is both the length of `values` and the number of entries in surveys, so the
        // two have to change together.
        for (std::size_t i = 0; i < 3; ++i)
            if (c.values[i])
                world.set_dword(surveys.entries[i].path, surveys.entries[i].name, *c.values[i]);
        EXPECT_EQ(tweak_state(world.registry, surveys.entries), c.expected) << c.name;
    }
}

// With no entries there is none that fails to match, and On wins over Off, although "all absent"
// would hold just as well.
TEST(TweakState, NoEntriesCountsAsOn) {
    EngineWorld world;
    EXPECT_EQ(tweak_state(world.registry, {}), TweakState::On);
}

// One recorded entry is enough for the tweak to count as backed up, and the recorded value plays
// no part: Missing and Dword 3 both do.
TEST(TweakInBackup, ComparesKeysExactly) {
    const Tweak& webrtc_logs = tweak_by_id("webrtc_logs");
    const std::string first = std::string(POLICY_KEY) + "|WebRtcEventLogCollectionAllowed";
    const std::string second = std::string(POLICY_KEY) + "|WebRtcTextLogCollectionAllowed";
    // Pins the form of the key, path, bar, name with case kept, so that the keys written by hand
    // below are the ones a real backup holds.
    EXPECT_EQ(backup_key(webrtc_logs.entries[0]), first);

    struct Case {
        const char* name;
        BackupMap backup;
        bool expected;
    };
    // The row other_case_only holds both entries, one lower-cased as the sibling's keys are and
    // one with an upper-case path. Neither may match, because backup keys are not folded.
    const Case cases[] = {
        {"empty", {}, false},
        {"first_entry", {{first, Missing{}}}, true},
        {"second_entry_only", {{second, Dword{3}}}, true},
        {"other_case_only",
         {{unicode_lower(first), Missing{}},
          {"SOFTWARE\\POLICIES\\GOOGLE\\CHROME|WebRtcTextLogCollectionAllowed", Missing{}}},
         false},
        {"other_tweak", {{std::string(POLICY_KEY) + "|MetricsReportingEnabled", Missing{}}}, false},
        {"name_without_path", {{"WebRtcEventLogCollectionAllowed", Missing{}}}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tweak_in_backup(c.backup, webrtc_logs.entries), c.expected) << c.name;
    // An empty list of entries is never covered, even by a backup that has records. This is the
    // reverse of tweak_state, where an empty list is On.
    EXPECT_FALSE(tweak_in_backup({{first, Missing{}}}, {}));
}

// The name is split at the bars and must give exactly four parts, the second being "HKLM" to the
// letter. The first part is ignored, and the last two come back joined by a bar and lower-cased.
TEST(SiblingKeyFilter, KeepsFourPartHklmNames) {
    const std::string policy(POLICY_KEY);
    struct Case {
        const char* name;
        std::string member;
        std::optional<std::string> expected;
    };
    // Empty parts count: "|HKLM|Key|Name" has four parts and passes, while "a||HKLM|b" also has
    // four but its second is empty, not HKLM. In the Greek row the sigma before the bar is final
    // and the one after it is not, since the bar ends the word.
    const Case cases[] = {
        {"policy_value", "anything|HKLM|" + policy + "|MetricsReportingEnabled",
         "software\\policies\\google\\chrome|metricsreportingenabled"},
        {"lower_case_hive", "anything|hklm|" + policy + "|MetricsReportingEnabled", std::nullopt},
        {"other_hive", "anything|HKCU|" + policy + "|MetricsReportingEnabled", std::nullopt},
        {"hive_with_blank", "anything|HKLM |" + policy + "|MetricsReportingEnabled", std::nullopt},
        {"three_parts", "HKLM|" + policy + "|MetricsReportingEnabled", std::nullopt},
        {"five_parts", "a|HKLM|" + policy + "|MetricsReportingEnabled|x", std::nullopt},
        {"empty_value_name", "a|HKLM|" + policy + "|", "software\\policies\\google\\chrome|"},
        {"empty_first_part", "|HKLM|Key|Name", "key|name"},
        {"empty_parts_kept", "a||HKLM|b", std::nullopt},
        {"empty", "", std::nullopt},
        {"non_ascii_with_final_sigma",
         "a|HKLM|SOFTWARE\\\u039F\u0394\u039F\u03A3|\u03A3\u039F\u03A6\u0399\u0391",
         "software\\\u03BF\u03B4\u03BF\u03C2|\u03C3\u03BF\u03C6\u03B9\u03B1"},
    };
    for (const Case& c : cases) EXPECT_EQ(sibling_key_filter(c.member), c.expected) << c.name;
}

// The folders are tried in the order ProgramFiles, ProgramFiles(x86), LOCALAPPDATA. A folder
// without chrome.exe does not end the search, and one whose variable is unset is passed over even
// if Chrome is in it.
TEST(FindChrome, TakesTheFirstFolderHoldingChrome) {
    struct Case {
        const char* name;
        bool set[3];     // ProgramFiles, ProgramFiles(x86), LOCALAPPDATA
        bool chrome[3];  // chrome.exe present in that folder
        int expected;    // index of the folder found, -1 for none
    };
    const Case cases[] = {
        {"nothing_set", {false, false, false}, {true, true, true}, -1},
        {"set_but_no_chrome", {true, true, true}, {false, false, false}, -1},
        {"program_files_first", {true, true, true}, {true, true, true}, 0},
        {"x86_before_local", {true, true, true}, {false, true, true}, 1},
        {"local_app_data_last", {true, false, true}, {false, false, true}, 2},
        {"unset_folder_skipped", {false, true, false}, {true, true, true}, 1},
    };
    // The order must match the columns of `set` and `chrome`, because `expected` is an index into
    // the same order.
    const char* variables[] = {"ProgramFiles", "ProgramFiles(x86)", "LOCALAPPDATA"};
    for (const Case& c : cases) {
        // The variables are set per row, so each row needs a fresh world: one left over from an
        // earlier row would send find_chrome to that row's folder.
        EngineWorld world;
        std::string folders[3];
        for (int i = 0; i < 3; ++i) {
            folders[i] = (world.root().path() / ("folder" + std::to_string(i))).string();
            const std::string exe =
                join(folders[i], {"Google", "Chrome", "Application", "chrome.exe"});
            // The Application folder is made even where Chrome is absent, so in those rows it is
            // the missing chrome.exe that decides and not a missing folder.
            std::filesystem::create_directories(std::filesystem::path(exe).parent_path());
            if (c.chrome[i]) test::write_text(exe, "MZ");
            if (c.set[i]) world.env().set(variables[i], folders[i]);
        }
        const std::optional<std::string> found = find_chrome();
        // This has to come before the comparison below, where an expected -1 would index outside
        // `folders`.
        if (c.expected < 0) {
            EXPECT_EQ(found, std::nullopt) << c.name;
            continue;
        }
        EXPECT_EQ(found,
                  join(folders[c.expected], {"Google", "Chrome", "Application", "chrome.exe"}))
            << c.name;
    }
}

// Finding Chrome is a matter of the path existing, not of its being a file, so a folder of that
// name is returned like the program itself.
TEST(FindChrome, AFolderNamedChromeExeCounts) {
    EngineWorld world;
    const std::string folder = world.root().str();
    const std::string exe = join(folder, {"Google", "Chrome", "Application", "chrome.exe"});
    std::filesystem::create_directories(exe);
    world.env().set("LOCALAPPDATA", folder);
    EXPECT_EQ(find_chrome(), exe);
}

// The blocker counts as installed when "<entry>/Extensions/<id>" exists under "User Data",
// whatever the entry is called and whether the last part is a folder or a file.
TEST(Rescan, FindsTheAdBlockerInAnyProfileEntry) {
    struct Case {
        const char* name;
        bool set_local_app_data;
        std::vector<std::string> folders;  // relative to "Google/Chrome/User Data"
        std::vector<std::string> files;
        bool expected;
    };
    const std::string id(ADBLOCK_EXTENSION_ID);
    // In extension_at_wrong_depth, "Default/<id>" lacks the Extensions level and "Extensions/<id>"
    // lacks the profile above it. The plain file "Local State" lies among the profiles there and
    // must not upset the scan.
    const Case cases[] = {
        {"unset", false, {"Default/Extensions/" + id}, {}, false},
        {"no_profiles_folder", true, {}, {}, false},
        {"default_profile", true, {"Default/Extensions/" + id}, {}, true},
        {"any_entry_name", true, {"Default/Extensions", "Profile 7/Extensions/" + id}, {}, true},
        {"file_of_that_name", true, {"Default/Extensions"}, {"Default/Extensions/" + id}, true},
        {"other_extension",
         true,
         {"Default/Extensions/aaaabbbbccccddddeeeeffffgggghhhh"},
         {},
         false},
        {"extension_at_wrong_depth",
         true,
         {"Default/" + id, "Extensions/" + id},
         {"Local State"},
         false},
    };
    for (const Case& c : cases) {
        EngineWorld world;
        const std::filesystem::path profiles =
            world.root().path() / "local" / "Google" / "Chrome" / "User Data";
        // Folders come first so that the files written next have a parent to go into.
        for (const std::string& folder : c.folders)
            std::filesystem::create_directories(profiles / folder);
        for (const std::string& file : c.files) test::write_text(profiles / file, "{}");
        if (c.set_local_app_data)
            world.env().set("LOCALAPPDATA", (world.root().path() / "local").string());
        App app = world.app();
        // Starting from the opposite answer means a rescan that left the flag alone would fail in
        // every row, also where false is expected.
        app.adblock_installed = !c.expected;
        rescan(app);
        EXPECT_EQ(app.adblock_installed, c.expected) << c.name;
    }
}

// The keys are the member names of the top-level "reg" object that pass sibling_key_filter; the
// values beside them are not looked at. Anything wrong with the file gives an empty list.
TEST(Rescan, ReadsTheSiblingToolsKeys) {
    struct Case {
        const char* name;
        std::optional<std::string> file;  // nullopt: no file
        std::vector<std::string> expected;
    };
    // The order is that of the full member names before filtering: a, b, z, with m dropped for its
    // HKCU. That is why "software\x" comes ahead of "software\policies". The document must be
    // valid to its end: an error after a complete "reg" still discards its keys, as does a leading
    // byte order mark, while trailing white space is accepted.
    const Case cases[] = {
        {"no_file", std::nullopt, {}},
        {"keys_in_byte_order",
         R"({"other": [1, {"x": 2}], "reg": {
              "z|HKLM|SOFTWARE\\Policies\\Google\\Chrome|MetricsReportingEnabled": {"v": 1},
              "a|HKLM|SOFTWARE\\X|Name": null,
              "m|HKCU|SOFTWARE\\Y|Name": 1,
              "b|HKLM|SOFTWARE\\Policies\\Google\\Chrome|": 2}})",
         {"software\\x|name", "software\\policies\\google\\chrome|",
          "software\\policies\\google\\chrome|metricsreportingenabled"}},
        {"reg_is_array", R"({"reg": ["a|HKLM|K|N"]})", {}},
        {"top_level_array", R"([{"reg": {"a|HKLM|K|N": 1}}])", {}},
        {"no_reg_member", R"({"Reg": {"a|HKLM|K|N": 1}})", {}},
        {"syntax_error_after_reg", R"({"reg": {"a|HKLM|K|N": 1}, "x": })", {}},
        {"trailing_garbage", R"({"reg": {"a|HKLM|K|N": 1}} x)", {}},
        {"trailing_whitespace", "{\"reg\": {\"a|HKLM|K|N\": 1}}\r\n\t ", {"k|n"}},
        {"byte_order_mark", "\xEF\xBB\xBF{\"reg\": {\"a|HKLM|K|N\": 1}}", {}},
    };
    for (const Case& c : cases) {
        EngineWorld world;
        const std::filesystem::path roaming = world.root().path() / "roaming";
        // The folder is there in all rows, so in no_file only backup.json itself is missing.
        std::filesystem::create_directories(roaming / "Pellcrest");
        if (c.file) test::write_text(roaming / "Pellcrest" / "backup.json", *c.file);
        world.env().set("APPDATA", roaming.string());
        App app = world.app();
        // The planted key shows that rescan replaces the list: the rows expecting nothing would
        // pass without any work if it began empty.
        app.sibling_keys = {"stale"};
        rescan(app);
        EXPECT_EQ(app.sibling_keys, c.expected) << c.name;
    }

    // The loop sets APPDATA in each row, so the unset case needs a world of its own. With nowhere
    // to look, rescan must still drop the old key and not keep the last known list.
    EngineWorld world;  // APPDATA unset
    App app = world.app();
    app.sibling_keys = {"stale"};
    rescan(app);
    EXPECT_TRUE(app.sibling_keys.empty());
}

TEST(Rescan, ComputesEveryTweakState) {
    EngineWorld world;
    world.set_wanted(tweak_by_id("metrics"));
    world.set_wanted(tweak_by_id("adblock"));
    world.set_wanted(tweak_by_id("chrome_yields"));
    const Tweak& webrtc_logs = tweak_by_id("webrtc_logs");
    // Only the first of the tweak's entries is written, so with the other absent the state is
    // SetDifferently whether or not 0 is the wanted value.
    world.set_dword(webrtc_logs.entries[0].path, webrtc_logs.entries[0].name, 0);

    App app = world.app();
    // A list that is already filled and too short shows that rescan rebuilds it: appending would
    // leave one state too many, and updating in place too few.
    app.tweak_states = {TweakState::On};
    rescan(app);
    // An assertion that ends the test, because the loop below indexes tweak_states by catalogue
    // position and would run past the end of a shorter list.
    ASSERT_EQ(app.tweak_states.size(), catalogue().size());
    for (std::size_t i = 0; i < catalogue().size(); ++i) {
        const std::string_view id = catalogue()[i].id;
        // Off holds for the rest only while no other tweak shares an entry with the four set
        // above; a shared value would be present for it too and move it away from Off.
        TweakState expected = TweakState::Off;
        if (id == "metrics" || id == "adblock" || id == "chrome_yields") expected = TweakState::On;
        if (id == "webrtc_logs") expected = TweakState::SetDifferently;
        EXPECT_EQ(app.tweak_states[i], expected) << id;
    }
}

}  // namespace
}  // namespace tirzel
