// The emulated registry kept in a file: exact round trips, a write after every change, and an
// unreadable file moved aside rather than overwritten.
#include "reg/registry_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "platform/utf16.h"
#include "reg/reg_test_util.h"
#include "reg/registry.h"
#include "support/test_env.h"

namespace tirzel::reg {
namespace {

using test::Bytes;
using test::le_units;
using test::operator+;

// A tree with every type, odd byte counts, empty keys and names that are hard to store.
MemoryRegistry& seed_awkward(MemoryRegistry& m) {
    const std::u16string key = u"SOFTWARE\\Mixed\u00C4\\Case";
    m.set_raw(key, u"", reg_sz, le_units(u"default") + Bytes{0, 0});
    m.set_raw(key, u"dword", reg_dword, {1, 2, 3, 4});
    // Type and length disagree here; the store has to keep them as separate facts and not pad the
    // data to four bytes.
    m.set_raw(key, u"dword_short", reg_dword, {1});
    // Five bytes are two UTF-16 units and half of a third, so the data survives only if kept as
    // bytes, not as text.
    m.set_raw(key, u"sz_odd", reg_sz, le_units(u"ab") + Bytes{'c'});
    m.set_raw(key, u"expand", reg_expand_sz, le_units(u"%TEMP%"));
    // The explicit length 5 keeps the embedded NULs; built from the literal alone, the string
    // would stop at the first one and hold just "a".
    m.set_raw(key, u"multi", reg_multi_sz, le_units(std::u16string(u"a\0b\0\0", 5)));
    m.set_raw(key, u"qword", reg_qword, {0, 0xFF, 0x80, 0x7F, 1, 2, 3, 4});
    m.set_raw(key, u"binary_empty", reg_binary, {});
    m.set_raw(key, u"all_bytes", reg_binary, [] {
        Bytes b;
        for (int i = 0; i < 256; ++i) b.push_back(std::uint8_t(i));
        return b;
    }());
    // The largest type 32 bits can hold; one more is the type_too_big text that has to be refused.
    m.set_raw(key, u"huge_type", 0xFFFFFFFF, {42});
    // A lone surrogate has no valid UTF-8 form, so plain UTF-8 text would alter this name.
    m.set_raw(key, u"lone\xD800surrogate", reg_dword, {0, 0, 0, 0});
    m.set_raw(key, u"\U0001F600 \"quoted\" \\ \u00E9", reg_sz, {0, 0});
    m.set_raw(u"SOFTWARE\\Odd\xDC00Key", u"v", reg_none, {});
    // Neither Empty nor Leaf holds a value, so a format that stored only values would lose both.
    m.create_path(u"SOFTWARE\\Empty\\Leaf");
    return m;
}

TEST(RegistryFile, JsonRoundTripKeepsEverything) {
    MemoryRegistry original;
    const Snapshot tree = seed_awkward(original).snapshot();
    const Result<Snapshot> back = registry_from_json(registry_to_json(tree));
    ASSERT_TRUE(back.ok()) << back.error;
    EXPECT_EQ(back.value, tree) << describe(back.value) << "--- expected\n" << describe(tree);

    MemoryRegistry restored;
    restored.restore(back.value);
    EXPECT_EQ(restored.snapshot(), tree);
}

TEST(RegistryFile, RejectsMalformedText) {
    struct Case {
        const char* name;
        const char* text;
    };
    // The first three texts are not complete JSON; the rest parse but break the expected shape.
    // Both 4294967296 (2^32) and 65536 (2^16) are one past their range and would wrap to 0 if
    // narrowed unchecked. Three hex digits make one and a half bytes.
    const Case cases[] = {
        {"empty", ""},
        {"not_json", "registry"},
        {"truncated", R"({"keys": [{"path": "A", "values": [)"},
        {"keys_not_list", R"({"keys": 5})"},
        {"no_keys", R"({})"},
        {"path_missing", R"({"keys": [{"values": []}]})"},
        {"odd_hex", R"({"keys": [{"path": "A", "values": [{"name": "v", "type": 3, "data": "abc"}]}]})"},
        {"bad_hex", R"({"keys": [{"path": "A", "values": [{"name": "v", "type": 3, "data": "zz"}]}]})"},
        {"negative_type", R"({"keys": [{"path": "A", "values": [{"name": "v", "type": -1, "data": ""}]}]})"},
        {"type_too_big", R"({"keys": [{"path": "A", "values": [{"name": "v", "type": 4294967296, "data": ""}]}]})"},
        {"unit_too_big", R"({"keys": [{"path": [65536], "values": []}]})"},
    };
    for (const Case& c : cases) EXPECT_FALSE(registry_from_json(c.text).ok()) << c.name;
}

TEST(RegistryFile, EveryChangeIsOnDiskAtOnce) {
    test::TempDir dir;
    // The state folder does not exist yet, so storing the first change depends on it being created
    // too.
    const std::string file = (dir / "state" / "registry-hklm.json").string();
    auto stored = FileRegistry::open(file);
    ASSERT_TRUE(stored->moved_aside_to().empty());
    Registry registry(*stored);

    struct Step {
        const char* name;
        std::function<void()> act;
    };
    const std::string key = "SOFTWARE\\Policies\\Google\\Chrome";
    // Order matters: the steps share one registry, and delete_key needs the Sub key that the step
    // before it leaves behind.
    const Step steps[] = {
        {"write_dword", [&] { EXPECT_TRUE(registry.write_value(key, "A", Dword{1}).ok()); }},
        {"write_str", [&] { EXPECT_TRUE(registry.write_value(key, "B", Str{"\xC3\xA9t\xC3\xA9"}).ok()); }},
        {"overwrite_with_bin", [&] { EXPECT_TRUE(registry.write_value(key, "A", Bin{{0, 9}}).ok()); }},
        {"delete_value", [&] { EXPECT_TRUE(registry.write_value(key, "B", Missing{}).ok()); }},
        {"create_empty_key_by_delete", [&] { EXPECT_TRUE(registry.write_value(key + "\\Sub", "x", Missing{}).ok()); }},
        {"delete_key", [&] { EXPECT_EQ(stored->delete_key(utf8_to_utf16(key + "\\Sub")), error_success); }},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.act();
        // A second instance sees what is on disk while the first is still open, so a save delayed
        // until closing would fail here.
        auto reopened = FileRegistry::open(file);
        EXPECT_EQ(reopened->memory().snapshot(), stored->memory().snapshot());
    }
    auto last = FileRegistry::open(file);
    EXPECT_EQ(Registry(*last).list_values(key),
              (std::vector<std::pair<std::string, RegValue>>{{"A", Bin{{0, 9}}}}));
    EXPECT_FALSE(last->memory().key_exists(key + "\\Sub"));
    EXPECT_EQ(stored->memory().open_handle_count(), 0u);
}

TEST(RegistryFile, UnreadableFileIsMovedAsideNotOverwritten) {
    test::TempDir dir;
    const std::string file = (dir / "registry.json").string();
    const std::string contents[] = {"{ torn", "{\"keys\": 5}"};
    std::vector<std::string> asides;
    // Both passes use the same path: the second writes its bad text over the good file that the
    // first pass left there.
    for (const std::string& content : contents) {
        SCOPED_TRACE(content);
        test::write_text(file, content);
        auto stored = FileRegistry::open(file);
        EXPECT_TRUE(stored->memory().snapshot() == MemoryRegistry().snapshot()) << "starts empty";
        ASSERT_FALSE(stored->moved_aside_to().empty());
        EXPECT_EQ(test::read_text(stored->moved_aside_to()), content);
        asides.push_back(stored->moved_aside_to());

        EXPECT_TRUE(Registry(*stored).write_value("SOFTWARE\\T", "v", Dword{3}).ok());
        // The temporary FileRegistry lives until the end of the full expression, so the Registry
        // built on it stays usable during the read.
        EXPECT_EQ(Registry(*FileRegistry::open(file)).read_value("SOFTWARE\\T", "v"), RegValue(Dword{3}));
    }
    // Both unreadable files survive, even when moved aside within the same second.
    ASSERT_EQ(asides.size(), 2u);
    EXPECT_NE(asides[0], asides[1]);
    EXPECT_EQ(test::read_text(asides[0]), contents[0]);
    EXPECT_EQ(test::read_text(asides[1]), contents[1]);
}

TEST(RegistryFile, ChangeThatCannotBeStoredIsReportedAndUndone) {
    test::TempDir dir;
    test::write_text(dir / "blocker", "a file where a folder should be");
    // A regular file stands where the folder should be, so no save can succeed; opening must still
    // give a usable, empty registry.
    auto stored = FileRegistry::open((dir / "blocker" / "registry.json").string());
    Registry registry(*stored);

    // Writing first creates the key, and that is already a change to store. Its failure therefore
    // surfaces as the "could not open" message, and the key must be gone from memory afterwards.
    const Status st = registry.write_value("SOFTWARE\\T", "v", Dword{1});
    EXPECT_EQ(st.error, "could not open SOFTWARE\\T (run as administrator?)");
    EXPECT_FALSE(stored->memory().key_exists("SOFTWARE\\T"));
    EXPECT_EQ(stored->memory().open_handle_count(), 0u);

    // A key that already exists opens without a change; then the value's write fails.
    MemoryRegistry seeded;
    seeded.create_path(u"SOFTWARE\\T");
    // Restoring straight into memory puts the key in place without going through a save, which
    // would fail here.
    stored->memory().restore(seeded.snapshot());
    const Status set = registry.write_value("SOFTWARE\\T", "v", Dword{1});
    EXPECT_EQ(set.error, "could not write SOFTWARE\\T\\v (error 1016)");
    EXPECT_EQ(registry.read_value("SOFTWARE\\T", "v"), RegValue(Missing{}));
    EXPECT_EQ(stored->memory().open_handle_count(), 0u);
}

}  // namespace
}  // namespace tirzel::reg
