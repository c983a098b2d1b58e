// The registry operations over the real Win32 calls, cross-checked with the system's own
// `reg query` in the 64-bit view, under a scratch key that the test removes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sstream>

#include "platform/utf16.h"
#include "reg/reg_test_util.h"
#include "reg/registry.h"
#include "reg/registry_win32.h"

namespace tirzel {
namespace {

// Writes one value each of the types Dword, Str and Bin through Registry over the real Win32
// calls, then checks each in two ways: as a line printed by `reg query`, and by reading it back.
// The helpers run the command and split its output into lines, so that an expected line can be
// looked up whole. The values must be removed before the key is deleted, because the test also
// checks that an emptied key lists nothing.
std::string run_and_capture(const std::string& command) {
    std::string output;
    FILE* pipe = _popen(command.c_str(), "r");
    if (!pipe) return output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    _pclose(pipe);
    return output;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

TEST(RegistryWin32, WritesWhatRegQueryReads) {
    reg::Win32Registry api;
    const Registry registry(api);
    // The clock count gives each run its own key, so runs at the same time do not see each other's
    // values.
    const std::string key = "SOFTWARE\\TirzelTest\\cross_" +
                            std::to_string(std::chrono::system_clock::now().time_since_epoch().count());
    struct Case {
        const char* name;
        RegValue value;
        std::string line;
    };
    // The number prints without its leading zero, 0x01020304 as 0x1020304, while bytes keep both
    // digits: 0, 255, 7 give 00FF07.
    const Case cases[] = {
        {"dword", Dword{0x01020304}, "    dword    REG_DWORD    0x1020304"},
        {"str", Str{"hello x"}, "    str    REG_SZ    hello x"},
        {"bin", Bin{{0, 255, 7}}, "    bin    REG_BINARY    00FF07"},
    };
    for (const Case& c : cases) {
        const Status st = registry.write_value(key, c.name, c.value);
        ASSERT_TRUE(st.ok()) << c.name << ": " << st.error;
    }
    const std::vector<std::string> lines = lines_of(run_and_capture("reg query HKLM\\" + key + " /reg:64"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end());
        EXPECT_EQ(registry.read_value(key, c.name), c.value);
    }
    EXPECT_EQ(registry.list_values(key).size(), std::size(cases));

    // Writing Missing removes the value, as the empty list below confirms.
    for (const Case& c : cases) EXPECT_TRUE(registry.write_value(key, c.name, Missing{}).ok());
    EXPECT_TRUE(registry.list_values(key).empty());
    EXPECT_EQ(api.delete_key(utf8_to_utf16(key)), reg::error_success);
    api.delete_key(u"SOFTWARE\\TirzelTest");  // refused while other runs still use it
}

}  // namespace
}  // namespace tirzel
