/*
 * Pins the exact text the serializers write, the input the parsers accept or refuse, and what
 * loading and saving do on a real disk. The writer and reader tests work on strings alone, through
 * tables of named cases, and a round trip ties the two directions together. The fixture tests
 * point ProgramData at a temporary folder, arrange its contents, then call the load and save
 * functions, which find that folder through the environment. Loads that fail give defaults (no
 * records, no first scan, automatic updates on), while read_backup_file and save_backup also
 * report an error text.
 */
#include "core/data_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/untrusted_folder.h"
#include "platform/file_faults.h"
#include "platform/platform.h"
#include "support/test_env.h"

namespace tirzel {
namespace {

namespace fs = std::filesystem;

// Backup records are keyed by registry path, a bar and the value name, so tests append "|Name" to
// this. Each single backslash here becomes two in the JSON text.
const std::string policy_key = "SOFTWARE\\Policies\\Google\\Chrome";

// ProgramData points into a fresh folder; `folder()` is the data folder inside it.
class DataFilesTest : public ::testing::Test {
protected:
    DataFilesTest() { env_.set("ProgramData", temp_.str()); }

    // Only computes the path and creates nothing, so a test can still check that the first access
    // makes the folder.
    fs::path folder() const { return temp_ / "Tirzel"; }
    fs::path file(const std::string& name) const { return folder() / name; }
    // Creates the folder first, because a test may plant a file before any load or save has made
    // it. An existing folder is no error, and an existing file gets the new text.
    void write(const std::string& name, const std::string& text) {
        fs::create_directories(folder());
        test::write_text(file(name), text);
    }
    std::vector<std::string> names_in_folder() const {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder())) {
            names.push_back(entry.path().filename().string());
        }
        // Directory iteration has no fixed order, so the names are sorted before they are compared
        // with a literal list.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Declared before env_, so it is destroyed after it: the folder outlives the environment
    // setting that points to it.
    test::TempDir temp_;
    test::ScopedEnv env_;
};

// Like names_in_folder(), but for a given path, which the tests need once planted files may sit
// somewhere other than the data folder.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Checks the shape of a system error, not its number, which differs between platforms: with prefix
// "failed: ", the text "failed: denied (os error 5)" passes and "failed: " alone does not. The
// size test runs first, so back() is not reached on an empty string.
bool is_os_failure(const std::string& text, const std::string& prefix) {
    return text.starts_with(prefix) && text.size() > prefix.size() + 1 && text.find(" (os error ") != std::string::npos &&
           text.back() == ')';
}

// Compares with literal text instead of parsing the result, so a changed indent, order or escape
// fails even where the parser would still accept it. The format has two-space steps, no newline at
// the end, and empty objects and arrays closed on the same line.
TEST(DataFilesWriter, WritesTheExactBackupText) {
    struct Case {
        const char* name;
        BackupMap backup;
        std::string expected;
    };
    const Case cases[] = {
        {"empty", {}, "{\n  \"orig\": {}\n}"},
        {"one_dword",
         {{policy_key + "|MetricsReportingEnabled", Dword{4294967295}}},
         "{\n"
         "  \"orig\": {\n"
         "    \"SOFTWARE\\\\Policies\\\\Google\\\\Chrome|MetricsReportingEnabled\": {\n"
         "      \"Dword\": 4294967295\n"
         "    }\n"
         "  }\n"
         "}"},
        {"missing_takes_one_line", {{"K|v", Missing{}}}, "{\n  \"orig\": {\n    \"K|v\": \"Missing\"\n  }\n}"},
        {"bin_bytes_one_per_line",
         {{"K|b", Bin{{0, 7, 255}}}},
         "{\n  \"orig\": {\n    \"K|b\": {\n      \"Bin\": [\n        0,\n        7,\n        255\n      ]\n    }\n  }\n}"},
        {"empty_bin", {{"K|b", Bin{}}}, "{\n  \"orig\": {\n    \"K|b\": {\n      \"Bin\": []\n    }\n  }\n}"},
        {"str_escaped_minimally",
         {{"K|s", Str{"q\"b\\t\td\x01\x1f\b\f\n\r/\xC3\xA9\x7f"}}},
         "{\n  \"orig\": {\n    \"K|s\": {\n      \"Str\": \"q\\\"b\\\\t\\td\\u0001\\u001f\\b\\f\\n\\r/\xC3\xA9\x7f\"\n"
         "    }\n  }\n}"},
        {"records_in_byte_order",
         {{"\xC3\xA9|x", Missing{}}, {"a|x", Missing{}}, {"B|x", Dword{1}}},
         "{\n  \"orig\": {\n    \"B|x\": {\n      \"Dword\": 1\n    },\n    \"a|x\": \"Missing\",\n"
         "    \"\xC3\xA9|x\": \"Missing\"\n  }\n}"},
    };
    for (const Case& c : cases) EXPECT_EQ(serialize_backup(c.backup), c.expected) << c.name;
}

TEST(DataFilesWriter, WritesTheExactFirstScanAndSettingsText) {
    EXPECT_EQ(serialize_first_scan({true, {"metrics", "third_party_cookies"}}),
              "{\n  \"done\": true,\n  \"on_before\": [\n    \"metrics\",\n    \"third_party_cookies\"\n  ]\n}");
    // An empty list stays on one line, while a filled one puts each id on its own line.
    EXPECT_EQ(serialize_first_scan({true, {}}), "{\n  \"done\": true,\n  \"on_before\": []\n}");
    EXPECT_EQ(serialize_settings({true}), "{\n  \"auto_update\": true\n}");
    EXPECT_EQ(serialize_settings({false}), "{\n  \"auto_update\": false\n}");
}

// One bad record makes the whole text absent; the parser does not return the records it could
// read. Unknown members beside "orig" are skipped, yet they must still be valid JSON and valid
// UTF-8, as the last cases show.
TEST(DataFilesReader, ReadsBackupsByTheRules) {
    struct Case {
        const char* name;
        std::string text;
        std::optional<BackupMap> expected;
    };
    // Marks refusal, which differs from an empty BackupMap: {"orig":{}} is a valid backup with no
    // records, while {} has no "orig" and is refused.
    const std::optional<BackupMap> absent;
    // Repeats are treated by level: a record name given twice keeps the later value, so "k" ends
    // as Str "x" and not Dword 1, but "orig" given twice is refused. Numbers must be plain
    // integers in range: 4294967295 passes for Dword, while 4294967296, 1.0, 1e2 and -0 do not,
    // and Bin elements stop at 255. A one-element array stands for the object, with "orig" taken
    // by position.
    const Case cases[] = {
        {"empty_orig", R"({"orig":{}})", BackupMap{}},
        {"plain_missing", R"({"orig":{"k":"Missing"}})", BackupMap{{"k", Missing{}}}},
        {"tagged_missing", R"({"orig":{"k":{"Missing":null}}})", BackupMap{{"k", Missing{}}}},
        {"dword_limits", R"({"orig":{"a":{"Dword":0},"b":{"Dword":4294967295}}})",
         BackupMap{{"a", Dword{0}}, {"b", Dword{4294967295}}}},
        {"bin_limits", R"({"orig":{"k":{"Bin":[0,255]},"e":{"Bin":[]}}})",
         BackupMap{{"k", Bin{{0, 255}}}, {"e", Bin{}}}},
        {"str_escapes", R"({"orig":{"k":{"Str":"a\"\t\u00e9\/"}}})", BackupMap{{"k", Str{"a\"\t\xC3\xA9/"}}}},
        {"later_duplicate_wins", R"({"orig":{"k":{"Dword":1},"j":"Missing","k":{"Str":"x"}}})",
         BackupMap{{"j", Missing{}}, {"k", Str{"x"}}}},
        {"extra_members_skipped", R"({"version":[1,{"x":null}],"orig":{},"more":"x","more":1})", BackupMap{}},
        {"whitespace_around", " \r\n\t{ \"orig\" : { \"k\" : \"Missing\" } } \r\n\t", BackupMap{{"k", Missing{}}}},
        {"array_form", R"([{"k":{"Dword":2}}])", BackupMap{{"k", Dword{2}}}},
        {"bin_256", R"({"orig":{"k":{"Bin":[1,256]}}})", absent},
        {"bin_negative", R"({"orig":{"k":{"Bin":[-1]}}})", absent},
        {"bin_fraction", R"({"orig":{"k":{"Bin":[1.0]}}})", absent},
        {"bin_string", R"({"orig":{"k":{"Bin":["1"]}}})", absent},
        {"bin_not_array", R"({"orig":{"k":{"Bin":"0102"}}})", absent},
        {"dword_negative", R"({"orig":{"k":{"Dword":-1}}})", absent},
        {"dword_negative_zero", R"({"orig":{"k":{"Dword":-0}}})", absent},
        {"dword_too_large", R"({"orig":{"k":{"Dword":4294967296}}})", absent},
        {"dword_far_too_large", R"({"orig":{"k":{"Dword":99999999999999999999999}}})", absent},
        {"dword_fraction", R"({"orig":{"k":{"Dword":1.0}}})", absent},
        {"dword_exponent", R"({"orig":{"k":{"Dword":1e2}}})", absent},
        {"dword_text", R"({"orig":{"k":{"Dword":"1"}}})", absent},
        {"dword_null", R"({"orig":{"k":{"Dword":null}}})", absent},
        {"str_number", R"({"orig":{"k":{"Str":1}}})", absent},
        {"dword_plain_string", R"({"orig":{"k":"Dword"}})", absent},
        {"str_plain_string", R"({"orig":{"k":"Str"}})", absent},
        {"missing_lower_case", R"({"orig":{"k":"missing"}})", absent},
        {"tag_lower_case", R"({"orig":{"k":{"dword":1}}})", absent},
        {"unknown_tag", R"({"orig":{"k":{"Qword":1}}})", absent},
        {"two_tags", R"({"orig":{"k":{"Dword":1,"Str":"x"}}})", absent},
        {"no_tag", R"({"orig":{"k":{}}})", absent},
        {"tagged_missing_not_null", R"({"orig":{"k":{"Missing":0}}})", absent},
        {"value_null", R"({"orig":{"k":null}})", absent},
        {"orig_missing", R"({"other":{}})", absent},
        {"empty_object", "{}", absent},
        {"orig_twice", R"({"orig":{},"orig":{}})", absent},
        {"orig_array", R"({"orig":[]})", absent},
        {"orig_null", R"({"orig":null})", absent},
        {"array_empty", "[]", absent},
        {"array_two_elements", "[{},{}]", absent},
        {"top_level_string", "\"orig\"", absent},
        {"empty_text", "", absent},
        {"byte_order_mark", "\xEF\xBB\xBF{\"orig\":{}}", absent},
        {"invalid_utf8_in_name", "{\"orig\":{\"k\xFF\":\"Missing\"}}", absent},
        {"invalid_utf8_in_str", "{\"orig\":{\"k\":{\"Str\":\"\xC3\"}}}", absent},
        {"invalid_utf8_in_skipped_member", "{\"x\":\"\xED\xA0\x80\",\"orig\":{}}", absent},
        {"text_after", R"({"orig":{}} x)", absent},
        {"trailing_comma", R"({"orig":{"k":"Missing",}})", absent},
        {"bad_skipped_value", R"({"orig":{},"x":[1 2]})", absent},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_backup(c.text), c.expected) << c.name;
}

TEST(DataFilesReader, ReadsFirstScansByTheRules) {
    struct Case {
        const char* name;
        const char* text;
        std::optional<std::vector<std::string>> on_before;  // absent: the file counts as absent
        // Not compared when on_before is absent, so its value in the refused cases has no effect.
        bool done;
    };
    // Both members are required, in either order, and each may appear once. The array form takes
    // them by position and needs exactly two elements, so [true] and [true,[],1] are both refused.
    const Case cases[] = {
        {"written_form", "{\n  \"done\": true,\n  \"on_before\": [\n    \"metrics\"\n  ]\n}",
         std::vector<std::string>{"metrics"}, true},
        {"not_done_any_order", R"({"on_before":[],"x":{},"done":false})", std::vector<std::string>{}, false},
        {"array_form", R"([true,["a","b"]])", std::vector<std::string>{"a", "b"}, true},
        {"done_missing", R"({"on_before":[]})", std::nullopt, false},
        {"on_before_missing", R"({"done":true})", std::nullopt, false},
        {"done_twice", R"({"done":true,"on_before":[],"done":true})", std::nullopt, false},
        {"done_text", R"({"done":"true","on_before":[]})", std::nullopt, false},
        {"done_number", R"({"done":1,"on_before":[]})", std::nullopt, false},
        {"id_not_text", R"({"done":true,"on_before":["a",1]})", std::nullopt, false},
        {"on_before_text", R"({"done":true,"on_before":"a"})", std::nullopt, false},
        {"array_too_short", "[true]", std::nullopt, false},
        {"array_too_long", "[true,[],1]", std::nullopt, false},
    };
    for (const Case& c : cases) {
        const std::optional<FirstScan> scan = parse_first_scan(c.text);
        // Must stop the test on a mismatch, because the lines below dereference both optionals.
        // The other checks only record a failure and let the remaining cases run.
        ASSERT_EQ(scan.has_value(), c.on_before.has_value()) << c.name;
        if (!scan) continue;
        EXPECT_EQ(scan->done, c.done) << c.name;
        EXPECT_EQ(scan->on_before, *c.on_before) << c.name;
    }
}

TEST(DataFilesReader, RoundTripsWhatItWrites) {
    std::vector<std::uint8_t> every_byte(256);
    // Fills the vector with 0 to 255, so each value a Bin element can hold makes the round trip
    // once.
    for (std::size_t i = 0; i < every_byte.size(); ++i) every_byte[i] = static_cast<std::uint8_t>(i);
    // Gathers values that are easy to lose on the way: both Dword limits, quotes, a tab, control
    // bytes, a four-byte UTF-8 character, empty Bin and Str values that must keep their types, and
    // a key whose value name is empty.
    const BackupMap backup = {
        {policy_key + "|MetricsReportingEnabled", Dword{0}},
        {"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options\\chrome.exe\\PerfOptions|"
         "CpuPriorityClass",
         Dword{4294967295}},
        {policy_key + "|WebRtcIPHandling", Str{"say \"hi\"\tto \xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80 \\ / \x01\x7f"}},
        {policy_key + "|Blob", Bin{every_byte}},
        {policy_key + "|Empty", Bin{}},
        {policy_key + "|EmptyText", Str{}},
        {policy_key + "|", Missing{}},
    };
    EXPECT_EQ(parse_backup(serialize_backup(backup)), backup);
    // An empty backup must come back as a present, empty map and not as an absent one.
    EXPECT_EQ(parse_backup(serialize_backup({})), BackupMap{});

    const FirstScan scan{true, {"metrics", "third_party_cookies"}};
    const std::optional<FirstScan> scan_back = parse_first_scan(serialize_first_scan(scan));
    ASSERT_TRUE(scan_back);
    EXPECT_EQ(scan_back->on_before, scan.on_before);
    EXPECT_TRUE(scan_back->done);
}

TEST_F(DataFilesTest, DataDirIsTirzelInsideProgramData) {
    EXPECT_EQ(data_dir().value, platform::join_path(temp_.str(), "Tirzel"));
    // Asking for the path also creates the folder; nothing else in this test has made it.
    EXPECT_TRUE(fs::is_directory(folder()));
}

// ProgramData may already end in either separator. The value is kept as given and only the name is
// added, so a path ending in "sub/" gives "sub/Tirzel", not "sub//Tirzel".
TEST_F(DataFilesTest, DataDirPutsNoSecondSeparator) {
    for (const char* ending : {"/", "\\"}) {
        const std::string program_data = (temp_ / "sub").string() + ending;
        env_.set("ProgramData", program_data);
        EXPECT_EQ(data_dir().value, program_data + "Tirzel") << ending;
    }
}

TEST_F(DataFilesTest, DataDirFallsBackWhenProgramDataIsUnset) {
    // An absent value unsets the variable, which is not the same as setting it to empty text.
    env_.set("ProgramData", std::nullopt);
    const std::string expected = platform::join_path(platform::program_data_fallback(), "Tirzel");
    EXPECT_EQ(data_dir().value, expected);
    EXPECT_TRUE(platform::path_exists(expected));
}

// A data folder that others control: what was planted there is kept but never read, and the
// program's own files go to a new folder.
TEST_F(DataFilesTest, UntrustedFolderIsMovedAsideAndNeverRead) {
    const test::UntrustedFolder untrusted(folder());
    // A well-formed backup with one record, so the empty result below shows that it was not read,
    // rather than read and refused by the parser.
    const std::string planted_backup =
        serialize_backup({{"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution "
                           "Options\\sethc.exe|Debugger",
                           Str{"cmd.exe"}}});
    test::write_text(untrusted.planted() / "backup.json", planted_backup);
    // Set to false because the default is true: if this file were read, load_settings() would show
    // it.
    test::write_text(untrusted.planted() / "settings.json", R"({"auto_update": false})");
    test::write_text(untrusted.planted() / "first_scan.json", serialize_first_scan({true, {"metrics"}}));

    // The first access to the data folder since the files were planted. Planting has to come
    // before it, since the access moves the folder aside.
    EXPECT_TRUE(load_backup().empty());
    EXPECT_TRUE(load_settings().auto_update);
    EXPECT_FALSE(load_first_scan());
    const BackupMap ours = {{policy_key + "|MetricsReportingEnabled", Missing{}}};
    ASSERT_TRUE(save_backup(ours).ok());
    save_settings({true});
    EXPECT_EQ(load_backup(), ours);

    // Asked for again after the loads and saves, because the planted folder now has another path.
    // The next check stops the test if it does not, as the listings below would then describe one
    // and the same folder.
    const fs::path kept = untrusted.planted();
    ASSERT_NE(kept, folder());
    EXPECT_EQ(names_in(kept), (std::vector<std::string>{"backup.json", "first_scan.json", "settings.json"}));
    EXPECT_EQ(test::read_text(kept / "backup.json"), planted_backup);
    EXPECT_EQ(test::read_text(kept / "settings.json"), R"({"auto_update": false})");
    // No first_scan.json here: only the backup and the settings were saved, and the planted scan
    // was not carried over.
    EXPECT_EQ(names_in(folder()), (std::vector<std::string>{"backup.json", "settings.json"}));
}

// When it cannot be moved aside, nothing in it is read and every write fails with the system's
// text; nothing reaches the folder.
TEST_F(DataFilesTest, UntrustedFolderThatCannotMoveIsNeitherReadNorWritten) {
    const test::UntrustedFolder untrusted(folder());
    const std::string planted_backup = serialize_backup({{policy_key + "|MetricsReportingEnabled", Dword{1}}});
    test::write_text(untrusted.planted() / "backup.json", planted_backup);
    test::write_text(untrusted.planted() / "settings.json", R"({"auto_update": false})");
    const platform::ScopedFileFaults faults;
    // Makes the rename step fail with access denied, so the folder cannot be moved aside. It comes
    // after the planting, which has to succeed.
    platform::inject_file_fault(platform::FileStep::rename, platform::access_denied_code());

    // It is there and could not be set aside: its records are unknown, not absent.
    const LoadedBackup loaded = read_backup_file([](int) {});
    EXPECT_TRUE(loaded.records.empty());
    // No text was read, so the failure shows in read_error and not as an unparsable backup. A
    // caller can thus tell "records unknown" from "no records".
    EXPECT_FALSE(loaded.unparsable);
    EXPECT_EQ(loaded.read_error, "the data folder " + platform::join_path(temp_.str(), "Tirzel") +
                                     " cannot be used: " + platform::os_error_text(platform::access_denied_code()));
    EXPECT_TRUE(load_settings().auto_update);
    const Status saved = save_backup({{policy_key + "|MetricsReportingEnabled", Missing{}}});
    ASSERT_FALSE(saved.ok());
    // The save puts its own prefix before the bare system text, without the "data folder cannot be
    // used" wording that the read gives for the same failure.
    EXPECT_EQ(saved.error, "could not save the backup: " + platform::os_error_text(platform::access_denied_code()));
    // These two calls give nothing to check here, so the folder is examined afterwards:
    // settings.json must still say false and first_scan.json must not appear.
    save_settings({true});
    save_first_scan({true, {}});

    EXPECT_EQ(names_in(untrusted.planted()), (std::vector<std::string>{"backup.json", "settings.json"}));
    EXPECT_EQ(test::read_text(untrusted.planted() / "backup.json"), planted_backup);
    EXPECT_EQ(test::read_text(untrusted.planted() / "settings.json"), R"({"auto_update": false})");
}

TEST_F(DataFilesTest, MissingFilesGiveTheDefaults) {
    EXPECT_TRUE(load_backup().empty());
    EXPECT_FALSE(load_first_scan());
    EXPECT_TRUE(load_settings().auto_update);
    EXPECT_TRUE(fs::is_directory(folder()));  // created by the first access
}

TEST_F(DataFilesTest, SavedFilesLoadBack) {
    const BackupMap backup = {{policy_key + "|MetricsReportingEnabled", Dword{1}}, {"K|v", Missing{}}};
    ASSERT_TRUE(save_backup(backup).ok());
    EXPECT_EQ(load_backup(), backup);
    // The file holds exactly what the serializer returns, with nothing added around it.
    EXPECT_EQ(test::read_text(file("backup.json")), serialize_backup(backup));

    save_first_scan({true, {"metrics"}});
    const std::optional<FirstScan> scan = load_first_scan();
    ASSERT_TRUE(scan);
    EXPECT_EQ(scan->on_before, std::vector<std::string>{"metrics"});

    // False goes first because true is also the default: loading true would prove nothing had the
    // save not written the file. Saving true afterwards shows that the earlier false is replaced.
    save_settings({false});
    EXPECT_FALSE(load_settings().auto_update);
    EXPECT_EQ(test::read_text(file("settings.json")), "{\n  \"auto_update\": false\n}");
    save_settings({true});
    EXPECT_TRUE(load_settings().auto_update);
}

// Only a proper boolean switches updates off. A value of another type, broken JSON or a repeated
// member falls back to true, even where the text says false twice.
TEST_F(DataFilesTest, SettingsFallBackToAutomaticUpdates) {
    struct Case {
        const char* name;
        const char* text;
        bool auto_update;
    };
    const Case cases[] = {
        {"empty_object", "{}", true},
        {"text_value", R"({"auto_update":"false"})", true},
        {"number_value", R"({"auto_update":0})", true},
        {"invalid_json", R"({"auto_update":false)", true},
        {"false", R"({"auto_update":false})", false},
        {"false_array_form", "[false]", false},
        {"false_beside_other_members", R"({"theme":"dark","auto_update":false})", false},
        {"false_twice", R"({"auto_update":false,"auto_update":false})", true},
    };
    for (const Case& c : cases) {
        // Each round overwrites the same file, so load_settings() has to read the disk on every
        // call for the later cases to pass.
        write("settings.json", c.text);
        EXPECT_EQ(load_settings().auto_update, c.auto_update) << c.name;
    }
}

// Each file would be accepted but for a few bytes: 0xFF, which UTF-8 does not use, a byte order
// mark before the JSON, and the overlong sequence C0 AF. The last sits in a member that is
// otherwise skipped, yet it still costs the whole settings file.
TEST_F(DataFilesTest, UnreadableFilesCountAsAbsent) {
    write("backup.json", "{\"orig\":{\"K|v\":{\"Str\":\"\xFF\"}}}");
    write("first_scan.json", "\xEF\xBB\xBF{\"done\":true,\"on_before\":[]}");
    write("settings.json", "{\"auto_update\":false,\"x\":\"\xC0\xAF\"}");
    EXPECT_TRUE(load_backup().empty());
    EXPECT_FALSE(load_first_scan());
    EXPECT_TRUE(load_settings().auto_update);
}

// The save replaces the file by a rename: another name for the old file keeps the old bytes,
// which an in-place rewrite would have truncated and overwritten.
TEST_F(DataFilesTest, SaveReplacesTheFileWhole) {
    ASSERT_TRUE(save_backup({{"K|a", Dword{1}}}).ok());
    const std::string old_text = test::read_text(file("backup.json"));
    fs::create_hard_link(file("backup.json"), file("old-link"));

    // Has to differ from the first backup: with equal text, the old link would match even after a
    // rewrite in place.
    ASSERT_TRUE(save_backup({{"K|a", Dword{1}}, {"K|b", Missing{}}}).ok());
    EXPECT_EQ(test::read_text(file("old-link")), old_text);
    EXPECT_EQ(load_backup(), (BackupMap{{"K|a", Dword{1}}, {"K|b", Missing{}}}));
    EXPECT_EQ(names_in_folder(), (std::vector<std::string>{"backup.json", "old-link"}));  // no temporary left
}

// Covers both ways to be unparsable: valid JSON with a Dword out of range, and a good record
// followed by a stray byte. An unparsable file may hold the only copy of the original values, so a
// save must set it aside and not overwrite it.
TEST_F(DataFilesTest, UnparsableBackupIsKeptAsideBeforeTheFirstSave) {
    const std::string first = R"({"orig":{"K|a":{"Dword":-1}}})";
    const std::string second = "{\"orig\":{\"K|b\":\"Missing\"}} \xFF";
    write("backup.json", first);
    ASSERT_TRUE(load_backup().empty());

    ASSERT_TRUE(save_backup({{"K|new", Missing{}}}).ok());
    EXPECT_EQ(load_backup(), (BackupMap{{"K|new", Missing{}}}));
    // No load runs between this write and the save, so save_backup() must examine the existing
    // file by itself and cannot rely on an earlier read.
    write("backup.json", second);
    ASSERT_TRUE(save_backup({{"K|newer", Dword{3}}}).ok());
    EXPECT_EQ(load_backup(), (BackupMap{{"K|newer", Dword{3}}}));

    // The ends of the kept names are not known here, so the contents are compared instead. Two
    // entries also prove that the second kept file got its own name and did not replace the first.
    std::vector<std::string> kept;
    for (const std::string& name : names_in_folder()) {
        if (name == "backup.json") continue;
        EXPECT_TRUE(name.starts_with("backup.json.unreadable-")) << name;
        kept.push_back(test::read_text(file(name)));
    }
    std::sort(kept.begin(), kept.end());
    // The first text sorts before the second because they first differ at "K|a" against "K|b".
    EXPECT_EQ(kept, (std::vector<std::string>{first, second}));  // sorted
}

TEST_F(DataFilesTest, ReadableBackupIsReplacedWithoutCopies) {
    ASSERT_TRUE(save_backup({{"K|a", Dword{1}}}).ok());
    // Saving an empty backup writes a file with an empty "orig"; it does not delete the file.
    ASSERT_TRUE(save_backup({}).ok());
    EXPECT_EQ(names_in_folder(), std::vector<std::string>{"backup.json"});
    EXPECT_EQ(test::read_text(file("backup.json")), "{\n  \"orig\": {}\n}");
}

TEST_F(DataFilesTest, BlockedDataFolderFailsTheSaveWithTheSystemText) {
    test::write_text(folder(), "a file where the folder belongs");
    // A direct write below the plain file fails for the same reason as the save will. Its text
    // serves as the expected one, so no platform's wording is written into the test.
    const Status probe = platform::write_file(platform::join_path(folder().string(), "probe"), "x");
    ASSERT_FALSE(probe.ok());

    const Status saved = save_backup({{"K|a", Dword{1}}});
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error, "could not save the backup: " + probe.error);
    EXPECT_TRUE(is_os_failure(saved.error, "could not save the backup: ")) << saved.error;
    EXPECT_TRUE(load_backup().empty());
    EXPECT_TRUE(load_settings().auto_update);
    save_settings({false});  // ignored
    EXPECT_EQ(test::read_text(folder()), "a file where the folder belongs");
}

// Only a missing file is an empty backup: a folder in its place cannot be read, after the
// same few tries as a file that another program holds.
TEST_F(DataFilesTest, FolderInPlaceOfTheBackupIsNotAnEmptyBackup) {
    // Counts the pauses through the callback instead of sleeping, so the retries take no real
    // time.
    int pauses = 0;
    const auto count_pause = [&](int) { ++pauses; };
    EXPECT_FALSE(read_backup_file(count_pause).read_error) << "missing";
    // A missing file is a final answer and is not retried.
    EXPECT_EQ(pauses, 0);

    fs::create_directories(file("backup.json"));
    const LoadedBackup loaded = read_backup_file(count_pause);
    // Must stop the test when there is no error, because the lines below dereference it.
    ASSERT_TRUE(loaded.read_error);
    EXPECT_EQ(*loaded.read_error, platform::read_file(file("backup.json").string()).error);
    EXPECT_TRUE(is_os_failure(*loaded.read_error, "")) << *loaded.read_error;
    EXPECT_TRUE(loaded.records.empty());
    // Pauses fall between tries and none follows the last, so three tries would mean two pauses.
    EXPECT_EQ(pauses, BACKUP_READ_TRIES - 1);
}

TEST_F(DataFilesTest, FolderInPlaceOfTheFileFailsTheSave) {
    // The inner folder makes the obstacle non-empty and serves as a witness: it must still be
    // there after the failed save.
    fs::create_directories(file("backup.json") / "inner");
    const Status saved = save_backup({{"K|a", Dword{1}}});
    ASSERT_FALSE(saved.ok());
    EXPECT_TRUE(is_os_failure(saved.error, "could not save the backup: ")) << saved.error;
    EXPECT_TRUE(fs::is_directory(file("backup.json") / "inner"));
    EXPECT_EQ(names_in_folder(), std::vector<std::string>{"backup.json"});  // not moved, no temporary left
}

}  // namespace
}  // namespace tirzel
