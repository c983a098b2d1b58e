// The raw seam's behaviour that the registry operations rely on, checked on every backend: the
// emulation everywhere, the real registry in the Windows build. Each test works under a scratch
// key that the fixture deletes. Access-denied cases live with the emulation's own tests.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <set>

#include "reg/backends.h"
#include "reg/reg_test_util.h"
#include "reg/registry_memory.h"

namespace tirzel::test {
namespace {

using reg::KeyHandle;
using reg::RegistryApi;

std::u16string unique_scratch_key() {
    // The time keeps separate runs apart, and the counter separates the tests of one process even
    // when two read the same clock value.
    static std::atomic<unsigned> counter{0};
    const auto stamp = std::chrono::system_clock::now().time_since_epoch().count();
    const std::string suffix = std::to_string(stamp) + "_" + std::to_string(counter++);
    // Copying char by char into UTF-16 is correct here because the suffix holds only digits and an
    // underscore.
    return u"SOFTWARE\\TirzelTest\\run_" + std::u16string(suffix.begin(), suffix.end());
}

// A key handle of the seam, closed at the end of the scope.
class Key {
public:
    Key(RegistryApi& api, long status, KeyHandle handle) : api_(api), status_(status), handle_(handle) {}
    ~Key() {
        // After a failed open or create there is no handle to close, so the status decides.
        if (status_ == reg::error_success) api_.close_key(handle_);
    }
    // A copy would close the same handle twice. The fixture can still return a Key by value,
    // because the returned object is built directly in the caller's variable.
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    long status() const { return status_; }
    KeyHandle get() const { return handle_; }

private:
    RegistryApi& api_;
    long status_;
    KeyHandle handle_;
};

// Gives each test a backend of its own and a fresh scratch key, with paths below that key as
// arguments. The helpers call the raw API and pass its status codes on, so a test can check
// failures as well as successes.
class RegistryBackend : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        api = GetParam().make();
        root = unique_scratch_key();
        Key made = create(u"");
        // A fatal failure here keeps the test body from running, and TearDown still follows.
        ASSERT_EQ(made.status(), reg::error_success);
    }
    void TearDown() override {
        // Key objects in a test body are closed by now, as they are locals that end before
        // TearDown, so no handle of theirs keeps a deleted key alive.
        delete_tree(root);
        api->delete_key(u"SOFTWARE\\TirzelTest");  // refused while other runs still use it
        EXPECT_EQ(open_status(root), reg::error_file_not_found) << "scratch key left behind";
    }

    // An empty sub means the scratch key itself, without a trailing backslash.
    std::u16string path(std::u16string_view sub) const {
        return sub.empty() ? root : root + u"\\" + std::u16string(sub);
    }
    // The handle is for reading only; writing through it is refused. Use create to get one that
    // can write.
    Key open(std::u16string_view sub) {
        KeyHandle h = nullptr;
        const long status = api->open_key(path(sub), h);
        return Key(*api, status, h);
    }
    // Also opens a key that exists already, so tests use it to get a writable handle as well as to
    // make keys.
    Key create(std::u16string_view sub) {
        KeyHandle h = nullptr;
        const long status = api->create_key(path(sub), h);
        return Key(*api, status, h);
    }
    long open_status(const std::u16string& full) {
        KeyHandle h = nullptr;
        const long status = api->open_key(full, h);
        if (status == reg::error_success) api->close_key(h);
        return status;
    }
    // Creates the key first when it is missing and returns the first status that is not success.
    // The handle is closed again before the caller goes on.
    long set(std::u16string_view sub, std::u16string_view name, std::uint32_t type, const Bytes& bytes) {
        Key key = create(sub);
        if (key.status() != reg::error_success) return key.status();
        // Two non-zero bytes past the count: a string without its NUL must be taken as given.
        Bytes padded = bytes;
        padded.insert(padded.end(), {0xFF, 0xFF});
        // The count leaves out the padding, which also means that an empty value is passed with a
        // real pointer and a count of 0.
        return api->set_value(key.get(), name, type, padded.data(), static_cast<std::uint32_t>(bytes.size()));
    }
    std::vector<std::u16string> enum_all(KeyHandle key, bool subkeys) {
        std::vector<std::u16string> names;
        for (std::uint32_t i = 0;; ++i) {
            char16_t buffer[512] = {};
            // The count goes in as the room in the buffer and comes out as the name's length, so
            // it must be set again for each call.
            std::uint32_t count = 512;
            const long status = subkeys ? api->enum_key(key, i, buffer, count) : api->enum_value(key, i, buffer, count);
            if (status != reg::error_success) {
                // Another status marks the test as failed, but the names found so far are still
                // returned, so callers such as delete_tree can go on.
                EXPECT_EQ(status, reg::error_no_more_items);
                return names;
            }
            // Built from the returned length, not from a search for the NUL.
            names.emplace_back(buffer, count);
        }
    }
    void delete_tree(const std::u16string& full) {
        KeyHandle h = nullptr;
        // A missing key is no error, which lets TearDown run after a SetUp that could not create
        // it.
        if (api->open_key(full, h) != reg::error_success) return;
        // All names are collected before anything is deleted, since deleting during the
        // enumeration would shift the indexes and skip keys. Children go first because a key with
        // subkeys cannot be deleted.
        std::vector<std::u16string> children = enum_all(h, true);
        api->close_key(h);
        for (const std::u16string& child : children) delete_tree(full + u"\\" + child);
        EXPECT_EQ(api->delete_key(full), reg::error_success);
    }

    std::unique_ptr<RegistryApi> api;
    std::u16string root;
};

TEST_P(RegistryBackend, NamesMatchWithoutRegardToCaseAndKeepTheirCase) {
    struct Case {
        const char* name;
        std::u16string created;
        std::u16string opened;
    };
    // The sharp s and the final sigma are the same in both columns, because they match only
    // themselves; the next test covers that.
    const Case cases[] = {
        {"ascii", u"MixedCase\\Sub", u"mIXEDcASE\\SUB"},
        {"latin1", u"\u00C4rger\u00DF", u"\u00E4RGER\u00DF"},
        {"latin_ext_a", u"\u0141\u00F3d\u017A", u"\u0142\u00D3D\u0179"},
        {"greek", u"\u039A\u03CC\u03C3\u03BC\u03BF\u03C2", u"\u03BA\u038C\u03A3\u039C\u039F\u03C2"},
        {"cyrillic", u"\u0416\u0443\u043A\u0451", u"\u0436\u0423\u041A\u0401"},
        {"fullwidth", u"\uFF21\uFF42", u"\uFF41\uFF22"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same text serves as key path and value name. In the ascii case the backslash makes
        // two key levels but is an ordinary character in the value name.
        ASSERT_EQ(set(c.created, c.created, reg::reg_dword, {1, 0, 0, 0}), reg::error_success);
        Key key = open(c.opened);
        ASSERT_EQ(key.status(), reg::error_success);
        std::uint32_t type = 0, size = 0;
        EXPECT_EQ(api->query_value(key.get(), c.opened, type, nullptr, size), reg::error_success);
        EXPECT_EQ(size, 4u);
        // Setting under another case replaces the value and keeps the first name.
        ASSERT_EQ(set(c.opened, c.opened, reg::reg_dword, {2, 0, 0, 0}), reg::error_success);
        // One name in the list shows that the second write did not add a value, and its spelling
        // is that of the first write.
        EXPECT_EQ(enum_all(key.get(), false), std::vector<std::u16string>{c.created});
    }
    Key root_key = open(u"");
    // Each case adds one key directly below the root. The ascii case counts once too, as its Sub
    // lies one level deeper.
    EXPECT_EQ(enum_all(root_key.get(), true).size(), std::size(cases));
}

TEST_P(RegistryBackend, OneWayCaseMappingsAreDistinctNames) {
    struct Case {
        const char* name;
        std::u16string created;
        std::u16string opened;
    };
    // Full Unicode upper-casing would turn each name on the right into the one on the left, such
    // as the long s into S or the sharp s into SS. Names compared that way would merge, so a
    // backend must not use it.
    const Case cases[] = {
        {"dotless_i", u"I", u"\u0131"},
        {"final_sigma", u"\u03A3", u"\u03C2"},
        {"sharp_s", u"SS", u"\u00DF"},
        {"long_s", u"S", u"\u017F"},
        {"micro_sign", u"\u039C", u"\u00B5"},
        {"titlecase_dz", u"\u01C4", u"\u01C5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(create(c.created).status(), reg::error_success);
        EXPECT_EQ(open(c.opened).status(), reg::error_file_not_found);
    }
}

TEST_P(RegistryBackend, CreateMakesEveryMissingParent) {
    EXPECT_EQ(open(u"a").status(), reg::error_file_not_found);
    EXPECT_EQ(create(u"a\\b\\c").status(), reg::error_success);
    for (const char16_t* sub : {u"a", u"a\\b", u"a\\b\\c"}) EXPECT_EQ(open(sub).status(), reg::error_success);
    EXPECT_EQ(open(u"a\\x").status(), reg::error_file_not_found);
    // The other spelling must lead to the existing keys. The enumeration below would show a second
    // child if it had made new ones.
    EXPECT_EQ(create(u"A\\B\\C").status(), reg::error_success) << "an existing key opens";
    Key a = open(u"a");
    EXPECT_EQ(enum_all(a.get(), true), std::vector<std::u16string>{u"b"});
}

TEST_P(RegistryBackend, QueryReportsSizeAndAsksForMoreRoom) {
    const Bytes data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    ASSERT_EQ(set(u"", u"v", reg::reg_binary, data), reg::error_success);
    Key key = open(u"");
    struct Case {
        const char* name;
        std::uint32_t buffer;  // 0: size query without a buffer
        long status;
    };
    // The value has 10 bytes. Room for 4 or 9 is refused with a request for more, while 10 and 64
    // succeed.
    const Case cases[] = {{"size_query", 0, reg::error_success},
                          {"too_small", 4, reg::error_more_data},
                          {"one_short", 9, reg::error_more_data},
                          {"exact", 10, reg::error_success},
                          {"larger", 64, reg::error_success}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The filler differs from all the stored bytes, so a call that reports success without
        // writing is noticed.
        Bytes buffer(64, 0xEE);
        // The size goes in as the room available and comes out as the size of the data.
        std::uint32_t type = 0, size = c.buffer;
        EXPECT_EQ(api->query_value(key.get(), u"V", type, c.buffer ? buffer.data() : nullptr, size), c.status);
        // The full size is reported even when the buffer is too small, so a caller can allocate
        // that much and ask again.
        EXPECT_EQ(size, 10u);
        if (c.buffer && c.status == reg::error_success) {
            EXPECT_EQ(type, reg::reg_binary);
            EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 10), data);
        }
    }
    std::uint32_t type = 0, size = 0;
    EXPECT_EQ(api->query_value(key.get(), u"absent", type, nullptr, size), reg::error_file_not_found);
}

TEST_P(RegistryBackend, KeepsTypesAndBytesExactly) {
    struct Case {
        const char* name;
        std::uint32_t type;
        Bytes bytes;
    };
    // The bytes need not fit the type: strings without a NUL or with an odd byte count, and DWORDs
    // of 2 or 8 bytes. For example, sz_odd_bytes is two units and one more byte, 5 in all, and
    // none of it may be padded, cut or completed.
    const Case cases[] = {
        {"sz_without_nul", reg::reg_sz, le_units(u"abc")},
        {"sz_nul_inside", reg::reg_sz, le_units(std::u16string(u"ab\0cd\0", 6))},
        {"sz_odd_bytes", reg::reg_sz, le_units(u"ab") + Bytes{'c'}},
        {"sz_empty", reg::reg_sz, {}},
        {"expand_sz", reg::reg_expand_sz, le_units(u"%TEMP%\\x") + Bytes{0, 0}},
        {"multi_sz", reg::reg_multi_sz, le_units(std::u16string(u"a\0b\0\0", 5))},
        {"qword", reg::reg_qword, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"dword_short", reg::reg_dword, {1, 0}},
        {"dword_long", reg::reg_dword, {1, 0, 0, 0, 2, 0, 0, 0}},
        {"dword_big_endian", reg::reg_dword_big_endian, {0, 0, 0, 1}},
        {"binary_empty", reg::reg_binary, {}},
        {"none", reg::reg_none, {0, 255}},
    };
    // All values are written before any is read, so a write that damages a neighbouring value
    // shows up below.
    for (const Case& c : cases) {
        const std::u16string name(c.name, c.name + std::strlen(c.name));
        ASSERT_EQ(set(u"", name, c.type, c.bytes), reg::error_success) << c.name;
    }
    Key key = open(u"");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::u16string name(c.name, c.name + std::strlen(c.name));
        std::uint32_t type = 0, size = 0;
        // The usual two steps: the first call gives the size, the second fills a buffer of exactly
        // that size.
        ASSERT_EQ(api->query_value(key.get(), name, type, nullptr, size), reg::error_success);
        Bytes buffer(size, 0);
        ASSERT_EQ(api->query_value(key.get(), name, type, buffer.data(), size), reg::error_success);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(buffer, c.bytes);
    }
    // Enumeration lists each value once; the order is the backend's own.
    std::vector<std::u16string> listed = enum_all(key.get(), false);
    EXPECT_EQ(std::set<std::u16string>(listed.begin(), listed.end()).size(), std::size(cases));
}

TEST_P(RegistryBackend, EnumerationEndsWithNoMoreItemsAndChecksRoom) {
    ASSERT_EQ(set(u"", u"abcdef", reg::reg_dword, {1, 0, 0, 0}), reg::error_success);
    // The empty name is the key's default value, which is enumerated like the others.
    ASSERT_EQ(set(u"", u"", reg::reg_sz, {0, 0}), reg::error_success);
    for (const char16_t* sub : {u"Zulu", u"alpha", u"Bravo"}) ASSERT_EQ(create(sub).status(), reg::error_success);
    Key key = open(u"");

    const std::vector<std::u16string> values = enum_all(key.get(), false);
    EXPECT_EQ(std::set<std::u16string>(values.begin(), values.end()), (std::set<std::u16string>{u"", u"abcdef"}));
    // Subkeys come sorted without regard to case. Ordering by code unit would put alpha last,
    // after Bravo and Zulu. The values above are compared as a set because their order is not
    // fixed.
    EXPECT_EQ(enum_all(key.get(), true), (std::vector<std::u16string>{u"alpha", u"Bravo", u"Zulu"}));

    struct Case {
        const char* name;
        bool subkeys;
        std::uint32_t index;
        std::uint32_t count;
        long status;
    };
    // With two values and three subkeys, the indexes 2 and 3 are the first past the end. Index 2
    // of the subkeys is Zulu, whose four units need room for 5 because of the NUL.
    const Case cases[] = {
        {"value_past_end", false, 2, 64, reg::error_no_more_items},
        {"key_past_end", true, 3, 64, reg::error_no_more_items},
        {"key_far_past_end", true, 1000, 64, reg::error_no_more_items},
        {"key_name_no_room_for_nul", true, 2, 4, reg::error_more_data},
        {"key_name_just_fits", true, 2, 5, reg::error_success},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char16_t buffer[64] = {};
        std::uint32_t count = c.count;
        EXPECT_EQ(c.subkeys ? api->enum_key(key.get(), c.index, buffer, count)
                            : api->enum_value(key.get(), c.index, buffer, count),
                  c.status);
        if (c.status == reg::error_success) {
            // The count that comes back is 4, without the NUL.
            EXPECT_EQ(std::u16string(buffer, count), u"Zulu");
        }
    }
    Key empty = create(u"alpha");
    char16_t buffer[8] = {};
    std::uint32_t count = 8;
    // A key without values or subkeys ends at index 0, which callers must take as a normal end.
    EXPECT_EQ(api->enum_value(empty.get(), 0, buffer, count), reg::error_no_more_items);
    count = 8;
    EXPECT_EQ(api->enum_key(empty.get(), 0, buffer, count), reg::error_no_more_items);
}

TEST_P(RegistryBackend, DeletesValuesAndOnlyLeafKeys) {
    ASSERT_EQ(set(u"a\\b", u"v", reg::reg_dword, {1, 0, 0, 0}), reg::error_success);
    {
        // The inner scope closes this handle before the key is deleted further down.
        Key b = create(u"a\\b");
        EXPECT_EQ(api->delete_value(b.get(), u"absent"), reg::error_file_not_found);
        // Deleting finds the name in either case, so v is gone for the next call.
        EXPECT_EQ(api->delete_value(b.get(), u"V"), reg::error_success);
        EXPECT_EQ(api->delete_value(b.get(), u"v"), reg::error_file_not_found);
    }
    // The refusal is reported as access denied, so that status alone does not mean missing rights.
    EXPECT_EQ(api->delete_key(path(u"a")), reg::error_access_denied) << "a key with subkeys stays";
    // The refused deletion must not have removed part of the tree.
    EXPECT_EQ(open(u"a\\b").status(), reg::error_success);
    // Deleting from the leaf upwards works, and once b is gone its parent is a leaf too.
    EXPECT_EQ(api->delete_key(path(u"A\\B")), reg::error_success);
    EXPECT_EQ(api->delete_key(path(u"a")), reg::error_success);
    EXPECT_EQ(api->delete_key(path(u"a")), reg::error_file_not_found);
}

TEST_P(RegistryBackend, ReadAccessHandleCannotWrite) {
    ASSERT_EQ(set(u"", u"v", reg::reg_dword, {1, 0, 0, 0}), reg::error_success);
    Key key = open(u"");
    const Bytes data = {2, 0, 0, 0};
    // The rights belong to the handle and not to the user, so this fails even though the same test
    // has just written the value.
    EXPECT_EQ(api->set_value(key.get(), u"v", reg::reg_dword, data.data(), 4), reg::error_access_denied);
    EXPECT_EQ(api->delete_value(key.get(), u"v"), reg::error_access_denied);
}

TEST_P(RegistryBackend, HandleOfADeletedKeyFails) {
    ASSERT_EQ(set(u"gone", u"v", reg::reg_dword, {1, 0, 0, 0}), reg::error_success);
    // This handle stays open across the deletion. Its status was success, so it is still closed at
    // the end of the scope.
    Key key = open(u"gone");
    ASSERT_EQ(key.status(), reg::error_success);
    ASSERT_EQ(api->delete_key(path(u"gone")), reg::error_success);
    std::uint32_t type = 0, size = 0;
    // A stale handle has its own status, different from the file-not-found that opening a missing
    // key gives.
    EXPECT_EQ(api->query_value(key.get(), u"v", type, nullptr, size), reg::error_key_deleted);
    char16_t buffer[8] = {};
    std::uint32_t count = 8;
    EXPECT_EQ(api->enum_value(key.get(), 0, buffer, count), reg::error_key_deleted);
}

// Each test runs once per backend. The backend's name becomes the last part of the test's name, so
// it must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Backends, RegistryBackend, ::testing::ValuesIn(all_backends()),
                         [](const ::testing::TestParamInfo<Backend>& info) { return info.param.name; });

}  // namespace
}  // namespace tirzel::test
