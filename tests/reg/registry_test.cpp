// The registry operations over the emulated registry: decoding, writing, messages, listing and
// the removal of empty keys. Every test also checks that no key handle was left open.
#include "reg/registry.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/catalogue.h"
#include "platform/utf16.h"
#include "reg/reg_test_util.h"
#include "reg/registry_memory.h"

namespace tirzel {
namespace {

using reg::Deny;
using reg::MemoryRegistry;
using test::Bytes;
using test::le_units;
using test::operator+;

// U+FFFD in UTF-8, the replacement expected for each surrogate that has no partner.
const std::string FFFD = "\xEF\xBF\xBD";
// The key directly above PERF_OPTIONS_KEY. The removal test expects it to go as well once its
// child is gone and nothing else is left in it.
const std::string PERF_PARENT =
    "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options\\chrome.exe";

// Each test gets a new fixture and so an empty registry. The memory member must stay declared
// before registry: members are built in declaration order and destroyed in reverse, and registry
// works on memory throughout its life.
class RegistryOps : public ::testing::Test {
protected:
    // This sees only the fixture's own registry. Tests that build a fresh MemoryRegistry for each
    // case have to check its handle count themselves.
    void TearDown() override { EXPECT_EQ(memory.open_handle_count(), 0u) << "a key was left open"; }

    MemoryRegistry memory;
    Registry registry{memory};
};

TEST_F(RegistryOps, ReadDecodesEachTypeAndShape) {
    struct Case {
        const char* name;
        std::uint32_t type;
        Bytes bytes;
        RegValue expected;
    };
    // Strings end at the first NUL, and a leftover odd byte is dropped: five bytes for "ab" plus
    // 'c' give "ab". A dword needs at least four bytes, read little-endian, so {1, 2, 3, 4} is
    // 0x04030201; extra bytes are ignored, while fewer turn the value into a Bin. Types without a
    // variant of their own also become Bin with their bytes unchanged. One literal is split before
    // "e" because the hex escape ahead of it would otherwise take that letter in as another digit.
    const Case cases[] = {
        {"sz_with_nul", reg::reg_sz, le_units(u"abc") + Bytes{0, 0}, Str{"abc"}},
        {"sz_without_nul", reg::reg_sz, le_units(u"abc"), Str{"abc"}},
        {"sz_nul_inside", reg::reg_sz, le_units(std::u16string(u"ab\0cd\0", 6)), Str{"ab"}},
        {"sz_odd_byte_count", reg::reg_sz, le_units(u"ab") + Bytes{'c'}, Str{"ab"}},
        {"sz_one_byte", reg::reg_sz, Bytes{'a'}, Str{""}},
        {"sz_empty", reg::reg_sz, Bytes{}, Str{""}},
        {"sz_non_ascii", reg::reg_sz, le_units(u"Gr\u00FC\u00DFe \u2713\U0001F600") + Bytes{0, 0},
         Str{"Gr\xC3\xBC\xC3\x9F" "e \xE2\x9C\x93\xF0\x9F\x98\x80"}},
        {"sz_lone_surrogates", reg::reg_sz, le_units(u"a") + Bytes{0x00, 0xD8, 'b', 0, 0x00, 0xDC},
         Str{"a" + FFFD + "b" + FFFD}},
        {"expand_sz_unexpanded", reg::reg_expand_sz, le_units(u"%ProgramData%\\x") + Bytes{0, 0},
         Str{"%ProgramData%\\x"}},
        {"dword", reg::reg_dword, Bytes{1, 2, 3, 4}, Dword{0x04030201}},
        {"dword_max", reg::reg_dword, Bytes{0xFF, 0xFF, 0xFF, 0xFF}, Dword{0xFFFFFFFF}},
        {"dword_8_bytes_uses_first_4", reg::reg_dword, Bytes{5, 0, 0, 0, 9, 9, 9, 9}, Dword{5}},
        {"dword_2_bytes_is_bin", reg::reg_dword, Bytes{1, 0}, Bin{{1, 0}}},
        {"dword_empty_is_bin", reg::reg_dword, Bytes{}, Bin{}},
        {"dword_big_endian_is_bin", reg::reg_dword_big_endian, Bytes{0, 0, 0, 1}, Bin{{0, 0, 0, 1}}},
        {"qword_is_bin", reg::reg_qword, Bytes{1, 2, 3, 4, 5, 6, 7, 8}, Bin{{1, 2, 3, 4, 5, 6, 7, 8}}},
        {"multi_sz_is_bin", reg::reg_multi_sz, le_units(std::u16string(u"a\0b\0\0", 5)),
         Bin{le_units(std::u16string(u"a\0b\0\0", 5))}},
        {"binary", reg::reg_binary, Bytes{0, 255, 7}, Bin{{0, 255, 7}}},
        {"none", reg::reg_none, Bytes{9}, Bin{{9}}},
        {"unknown_type", 0x12345, Bytes{1}, Bin{{1}}},
    };
    for (const Case& c : cases) {
        // The case name doubles as the value name, so the rows sit side by side under one key
        // without overwriting each other.
        memory.set_raw(POLICY_KEY, c.name, c.type, c.bytes);
        EXPECT_EQ(registry.read_value(POLICY_KEY, c.name), c.expected) << c.name;
        // Decoding the bytes directly must agree with the read through the registry, which shows
        // that the query steps neither add nor lose data.
        EXPECT_EQ(decode_reg_value(c.type, c.bytes), c.expected) << c.name;
    }
}

TEST_F(RegistryOps, ReadFindsNamesWithoutRegardToCase) {
    memory.set_raw(POLICY_KEY, "MetricsReportingEnabled", reg::reg_dword, {0, 0, 0, 0});
    // The empty name is the key's default value; it has to be readable like a named one.
    memory.set_raw(POLICY_KEY, "", reg::reg_sz, le_units(u"default"));
    EXPECT_EQ(registry.read_value("software\\POLICIES\\google\\chrome", "metricsreportingenabled"),
              RegValue(Dword{0}));
    EXPECT_EQ(registry.read_value(POLICY_KEY, ""), RegValue(Str{"default"}));
}

TEST_F(RegistryOps, ReadGivesMissingOnEveryFailure) {
    struct Case {
        const char* name;
        std::function<void(MemoryRegistry&)> setup;
        RegValue expected;
    };
    const std::string key = "SOFTWARE\\Tirzel\\Read";
    // Absence, denial and a value that grew all give the same Missing, so a caller cannot tell
    // them apart. Setup runs against a registry of its own for each row.
    const Case cases[] = {
        {"absent_key", [](MemoryRegistry&) {}, Missing{}},
        {"absent_value", [&](MemoryRegistry& m) { m.set_raw(key, "other", reg::reg_dword, {1, 0, 0, 0}); },
         Missing{}},
        {"denied_key",
         [&](MemoryRegistry& m) {
             m.set_raw(key, "v", reg::reg_dword, {1, 0, 0, 0});
             m.deny_access(key);
         },
         Missing{}},
        {"grows_between_queries",
         [&](MemoryRegistry& m) {
             // The size query sees 4 bytes, but the data is 6 bytes by the time it is fetched. It
             // no longer fits the buffer, and the read gives up instead of returning a cut string.
             m.set_raw(key, "v", reg::reg_sz, le_units(u"ab"));
             m.resize_after_size_query(key, "v", le_units(u"abc"));
         },
         Missing{}},
        // A value that shrinks still fits the buffer: the second query's count decides.
        {"shrinks_between_queries",
         [&](MemoryRegistry& m) {
             // Eight bytes are announced and two arrive. Two are too few for a dword, so the
             // result is Bin{7, 0}; trusting the first count would decode stale buffer bytes as a
             // number.
             m.set_raw(key, "v", reg::reg_dword, {1, 0, 0, 0, 2, 0, 0, 0});
             m.resize_after_size_query(key, "v", {7, 0});
         },
         Bin{{7, 0}}},
    };
    for (const Case& c : cases) {
        MemoryRegistry fresh;
        c.setup(fresh);
        EXPECT_EQ(Registry(fresh).read_value(key, "v"), c.expected) << c.name;
        EXPECT_EQ(fresh.open_handle_count(), 0u) << c.name;
    }
}

TEST_F(RegistryOps, WriteStoresEachVariantAsTypedBytes) {
    struct Case {
        const char* name;
        RegValue value;
        std::uint32_t type;
        Bytes bytes;
    };
    // Dwords go out little-endian and strings gain a two-byte NUL, so even an empty string stores
    // {0, 0}. In the non-ASCII row, U+2713 becomes 13 27, and U+1F600 becomes the surrogate pair
    // D83D DE00, stored as 3D D8 00 DE.
    const Case cases[] = {
        {"dword", Dword{0x01020304}, reg::reg_dword, {4, 3, 2, 1}},
        {"dword_max", Dword{0xFFFFFFFF}, reg::reg_dword, {255, 255, 255, 255}},
        {"str", Str{"abc"}, reg::reg_sz, le_units(u"abc") + Bytes{0, 0}},
        {"str_empty", Str{""}, reg::reg_sz, {0, 0}},
        {"str_non_ascii", Str{"\xC3\xA9\xE2\x9C\x93\xF0\x9F\x98\x80"}, reg::reg_sz,
         {0xE9, 0x00, 0x13, 0x27, 0x3D, 0xD8, 0x00, 0xDE, 0, 0}},
        {"bin", Bin{{0, 255, 7}}, reg::reg_binary, {0, 255, 7}},
        {"bin_empty", Bin{}, reg::reg_binary, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Status st = registry.write_value(POLICY_KEY, c.name, c.value);
        EXPECT_TRUE(st.ok()) << st.error;
        // The raw comparison pins the stored type and exact bytes; the read after it only shows
        // that the value survives a round trip, which two matching mistakes could also achieve.
        EXPECT_EQ(memory.get_raw(POLICY_KEY, c.name), (reg::RawValue{utf8_to_utf16(c.name), c.type, c.bytes}));
        EXPECT_EQ(registry.read_value(POLICY_KEY, c.name), c.value);
    }
}

// Reading keeps only what RegValue can express, so writing back an unmodified value may still
// change the registry. A six-byte dword {5, 0, 0, 0, 9, 9} reads as Dword{5} and is stored again
// as {5, 0, 0, 0}; the last two bytes are lost.
TEST_F(RegistryOps, WriteBackOfAReadValueNormalisesItsType) {
    struct Case {
        const char* name;
        std::uint32_t type;
        Bytes bytes;
        std::uint32_t written_type;
        Bytes written_bytes;
    };
    const Bytes multi = le_units(std::u16string(u"a\0b\0\0", 5));
    const Case cases[] = {
        {"expand_sz_becomes_sz", reg::reg_expand_sz, le_units(u"%TEMP%") + Bytes{0, 0}, reg::reg_sz,
         le_units(u"%TEMP%") + Bytes{0, 0}},
        {"sz_without_nul_gains_one", reg::reg_sz, le_units(u"ab"), reg::reg_sz, le_units(u"ab") + Bytes{0, 0}},
        {"qword_becomes_binary", reg::reg_qword, {1, 2, 3, 4, 5, 6, 7, 8}, reg::reg_binary, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"multi_sz_becomes_binary", reg::reg_multi_sz, multi, reg::reg_binary, multi},
        {"short_dword_becomes_binary", reg::reg_dword, {1, 0}, reg::reg_binary, {1, 0}},
        {"long_dword_loses_tail", reg::reg_dword, {5, 0, 0, 0, 9, 9}, reg::reg_dword, {5, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        memory.set_raw(POLICY_KEY, c.name, c.type, c.bytes);
        const Status st = registry.write_value(POLICY_KEY, c.name, registry.read_value(POLICY_KEY, c.name));
        EXPECT_TRUE(st.ok()) << st.error;
        EXPECT_EQ(memory.get_raw(POLICY_KEY, c.name),
                  (reg::RawValue{utf8_to_utf16(c.name), c.written_type, c.written_bytes}));
    }
}

TEST_F(RegistryOps, WriteMissingDeletesAndCountsAbsenceAsDone) {
    const std::string key = "SOFTWARE\\Tirzel\\Absent";
    // Key absent: it is created, left empty, and the delete succeeds.
    EXPECT_TRUE(registry.write_value(key, "v", Missing{}).ok());
    // Deleting goes through the same open-or-create step as writing, which is why an empty key
    // remains afterwards.
    EXPECT_TRUE(memory.key_exists(key));
    EXPECT_TRUE(registry.list_values(key).empty());
    // Value absent in an existing key.
    EXPECT_TRUE(registry.write_value(key, "v", Missing{}).ok());
    // Value present: only it goes.
    memory.set_raw(key, "v", reg::reg_dword, {1, 0, 0, 0});
    memory.set_raw(key, "keep", reg::reg_dword, {2, 0, 0, 0});
    // The upper-case name must find the stored "v", since deletion ignores case just as reading
    // does.
    EXPECT_TRUE(registry.write_value(key, "V", Missing{}).ok());
    EXPECT_EQ(registry.read_value(key, "v"), RegValue(Missing{}));
    EXPECT_EQ(registry.read_value(key, "keep"), RegValue(Dword{2}));
    // A key that cannot be opened or created: nothing to delete, nothing reported.
    memory.deny_access("SOFTWARE\\Tirzel\\Denied");
    // With Missing the failed open counts as success, whereas WriteFailuresNameWhatFailed expects
    // an error for the same failure when there is a value to store.
    EXPECT_TRUE(registry.write_value("SOFTWARE\\Tirzel\\Denied", "v", Missing{}).ok());
    EXPECT_FALSE(memory.key_exists("SOFTWARE\\Tirzel\\Denied"));
}

TEST_F(RegistryOps, WriteFailuresNameWhatFailed) {
    struct Case {
        const char* name;
        std::function<void(MemoryRegistry&)> setup;
        RegValue value;
        std::string expected;
    };
    const std::string policy(POLICY_KEY);
    const std::string value_path = policy + "\\MetricsReportingEnabled";
    // A failed open names just the key, while a failed set or delete names the full value path and
    // the status. The status is printed as an unsigned 32-bit number: -2147024891 + 4294967296 =
    // 2147942405. Denying a parent key blocks the keys below it too.
    const Case cases[] = {
        {"create_denied", [&](MemoryRegistry& m) { m.deny_access(POLICY_KEY, Deny::write); }, Dword{0},
         "could not open SOFTWARE\\Policies\\Google\\Chrome (run as administrator?)"},
        {"parent_denied_for_str", [](MemoryRegistry& m) { m.deny_access("SOFTWARE\\Policies"); }, Str{"x"},
         "could not open SOFTWARE\\Policies\\Google\\Chrome (run as administrator?)"},
        {"set_fails", [&](MemoryRegistry& m) { m.fail_set_value(POLICY_KEY, "MetricsReportingEnabled", 5); },
         Bin{{1}}, "could not write " + value_path + " (error 5)"},
        {"set_fails_high_status_unsigned",
         [&](MemoryRegistry& m) { m.fail_set_value(POLICY_KEY, "metricsreportingenabled", -2147024891L); },
         Dword{1}, "could not write " + value_path + " (error 2147942405)"},
        {"delete_fails",
         [&](MemoryRegistry& m) { m.fail_delete_value(POLICY_KEY, "MetricsReportingEnabled", 5); },
         Missing{}, "could not delete " + value_path + " (error 5)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryRegistry fresh;
        // The old value goes in before the fault is set up, so the check below can show that a
        // failed write or delete leaves it as it was.
        fresh.set_raw(POLICY_KEY, "MetricsReportingEnabled", reg::reg_dword, {7, 0, 0, 0});
        c.setup(fresh);
        const Status st = Registry(fresh).write_value(POLICY_KEY, "MetricsReportingEnabled", c.value);
        EXPECT_EQ(st.error, c.expected);
        EXPECT_EQ(fresh.get_raw(POLICY_KEY, "MetricsReportingEnabled")->bytes, (Bytes{7, 0, 0, 0}));
        EXPECT_EQ(fresh.open_handle_count(), 0u);
    }
}

// The expected order is the order of insertion: "zeta" stays ahead of "Alpha", unlike subkeys,
// which are sorted. The default value is listed under its empty name.
TEST_F(RegistryOps, ListValuesGivesNamesAndValuesInEnumerationOrder) {
    const std::string key = "SOFTWARE\\Tirzel\\List";
    EXPECT_TRUE(registry.list_values(key).empty()) << "absent key";
    memory.create_path(utf8_to_utf16(key));
    EXPECT_TRUE(registry.list_values(key).empty()) << "empty key";

    memory.set_raw(key, "zeta", reg::reg_dword, {1, 0, 0, 0});
    memory.set_raw(key, "", reg::reg_sz, le_units(u"default"));
    memory.set_raw(key, "Alpha", reg::reg_binary, {9});
    // The UTF-16 overload is needed because this name cannot be expressed in valid UTF-8.
    memory.set_raw(utf8_to_utf16(key), u"x\xD800y", reg::reg_dword, {2, 0, 0, 0});
    memory.set_raw(key, "\xC3\x84rger", reg::reg_sz, le_units(u"\u00E4") + Bytes{0, 0});
    // 16383 characters is the longest value name Windows allows, so the enumeration buffer needs
    // room for that plus a terminating NUL.
    memory.set_raw(key, std::string(16383, 'n'), reg::reg_dword, {3, 0, 0, 0});
    // Listing does not descend: a value in a subkey must not show up among those of its parent.
    memory.set_raw(key + "\\Sub", "ignored", reg::reg_dword, {0, 0, 0, 0});

    using Pair = std::pair<std::string, RegValue>;
    const std::vector<Pair> expected = {
        {"zeta", Dword{1}},
        {"", Str{"default"}},
        {"Alpha", Bin{{9}}},
        // The name decodes leniently; read back under that name, the value is not found.
        {"x" + FFFD + "y", Missing{}},
        {"\xC3\x84rger", Str{"\xC3\xA4"}},
        {std::string(16383, 'n'), Dword{3}},
    };
    EXPECT_EQ(registry.list_values(key), expected);
}

TEST_F(RegistryOps, ListSubkeysSortsWithoutRegardToCase) {
    const std::string key = "SOFTWARE\\Tirzel\\Keys";
    EXPECT_TRUE(registry.list_subkeys(key).empty()) << "absent key";
    // The names are created out of order, so the result depends on the sort. Comparing by plain
    // code unit would put "ALPHA2" before "Alpha", and comparing lower-cased would put "_under"
    // first, as '_' (0x5F) comes before 'a' (0x61).
    for (const char* name : {"beta", "Alpha", "gamma", "ALPHA2", "\xC3\x84pfel", "_under"})
        memory.create_path(utf8_to_utf16(key + "\\" + name));
    memory.set_raw(key, "value_not_listed", reg::reg_dword, {0, 0, 0, 0});
    // Compared upper-cased: '_' (0x5F) sorts after the letters, A-umlaut after all ASCII.
    const std::vector<std::string> expected = {"Alpha", "ALPHA2", "beta", "gamma", "_under",
                                               "\xC3\x84pfel"};
    EXPECT_EQ(registry.list_subkeys(key), expected);
}

TEST_F(RegistryOps, RemoveEmptyKeysTakesOnlyEmptyKnownKeys) {
    const std::string policy(POLICY_KEY), perf(PERF_OPTIONS_KEY), extension(EXTENSION_KEY);
    struct Case {
        const char* name;
        std::function<void(MemoryRegistry&)> setup;
        std::vector<std::string> kept;
        std::vector<std::string> removed;
    };
    auto create = [](MemoryRegistry& m, const std::string& path) { m.create_path(utf8_to_utf16(path)); };
    // The child has to be removed before PERF_PARENT is examined, because its removal is what
    // empties the parent. Other ancestors stay even when left with nothing, as
    // SOFTWARE\Policies\Google does in the first row. A default value or an empty subkey is enough
    // to keep a key.
    const Case cases[] = {
        {"all_empty",
         [&](MemoryRegistry& m) {
             for (const auto& p : {policy, perf, extension}) create(m, p);
         },
         {"SOFTWARE\\Policies\\Google", "SOFTWARE\\WOW6432Node\\Google\\Chrome\\Extensions",
          "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options"},
         {policy, perf, PERF_PARENT, extension}},
        {"default_value_keeps_key",
         [&](MemoryRegistry& m) { m.set_raw(policy, "", reg::reg_sz, {0, 0}); }, {policy}, {}},
        {"empty_subkey_keeps_key",
         [&](MemoryRegistry& m) { create(m, policy + "\\Recommended"); },
         {policy, policy + "\\Recommended"}, {}},
        {"parent_with_value_kept",
         [&](MemoryRegistry& m) {
             create(m, perf);
             m.set_raw(PERF_PARENT, "Debugger", reg::reg_sz, {0, 0});
         },
         {PERF_PARENT}, {perf}},
        {"parent_with_other_subkey_kept",
         [&](MemoryRegistry& m) {
             create(m, perf);
             create(m, PERF_PARENT + "\\Other");
         },
         {PERF_PARENT, PERF_PARENT + "\\Other"}, {perf}},
        {"perf_options_with_value_keeps_both",
         [&](MemoryRegistry& m) { m.set_raw(perf, "CpuPriorityClass", reg::reg_dword, {5, 0, 0, 0}); },
         {perf, PERF_PARENT}, {}},
        {"denied_key_untouched",
         [&](MemoryRegistry& m) {
             // The key is empty and would otherwise be removed; denied access has to leave it in
             // place without leaking a handle.
             create(m, extension);
             m.deny_access(extension);
         },
         {extension}, {}},
        {"nothing_there", [](MemoryRegistry&) {}, {"SOFTWARE"}, {policy}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryRegistry fresh;
        // Gives the nothing_there row a key that must survive, and shows that cleaning up absent
        // keys does not remove their ancestor.
        create(fresh, "SOFTWARE");
        c.setup(fresh);
        Registry(fresh).remove_empty_keys(REMOVABLE_KEYS);
        for (const std::string& path : c.kept) EXPECT_TRUE(fresh.key_exists(path)) << path;
        for (const std::string& path : c.removed) EXPECT_FALSE(fresh.key_exists(path)) << path;
        EXPECT_EQ(fresh.open_handle_count(), 0u);
    }
}

}  // namespace
}  // namespace tirzel
