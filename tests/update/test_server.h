// The scripted HTTPS server of the update tests (https_test_server.py), as the tests see it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <regex>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "update/http_agent.h"

namespace tirzel::test {

// A request deadline for the tests of the deadline itself. The work it covers (connection, TLS
// handshake, the head of a prompt answer) takes milliseconds, and a second under Wine on a loaded
// machine; the server's slow answers take three times as long (SLOW_SECONDS in
// https_test_server.py), so a request that ignores the deadline finishes instead of failing.
inline constexpr std::chrono::milliseconds SHORT_DEADLINE{5000};

// The deadlines of the tests' agent: beyond ctest's limit for a test, so that a test of a size,
// a count or an order never also races the program's own deadlines on a slow machine.
inline constexpr std::chrono::milliseconds UNRACED_DEADLINE{std::chrono::minutes(10)};

struct TestServer {
    std::string base;    // "https://127.0.0.1:PORT"
    std::string ca_pem;  // the throwaway root that signed the server's certificate

    // Trusts the server's root; the tests of a deadline set their own.
    AgentOptions agent_options() const {
        return {.test_roots_pem = ca_pem, .connect_timeout = UNRACED_DEADLINE, .request_timeout = UNRACED_DEADLINE};
    }
};

// Reads the address and root written by the CTest fixture; fails the test when they are absent.
inline TestServer test_server() {
    const std::optional<std::string> dir = platform::env_var("TIRZEL_TEST_SERVER_DIR");
    if (!dir) {
        ADD_FAILURE() << "TIRZEL_TEST_SERVER_DIR is not set: run the update tests through ctest";
        return {};
    }
    const Result<std::string> base = platform::read_file(platform::join_path(*dir, "address"));
    const Result<std::string> ca = platform::read_file(platform::join_path(*dir, "ca.pem"));
    EXPECT_TRUE(base.ok()) << base.error;
    EXPECT_TRUE(ca.ok()) << ca.error;
    return {base.value, ca.value};
}

// The bytes the server serves as executables: `head`, then (i * 7 + 3) mod 256.
// Appends whole periods, as some executables are larger than the download limit.
inline std::string make_exe(std::size_t size, std::string_view head = "MZ") {
    std::string period(256, '\0');
    for (std::size_t i = 0; i < period.size(); ++i) period[i] = static_cast<char>((i * 7 + 3) % 256);
    std::string bytes(head);
    bytes.reserve(size + period.size());
    while (bytes.size() < size) bytes += period;
    bytes.resize(size);
    return bytes;
}

// Compares without printing the bytes, which may run to 64 MiB.
inline ::testing::AssertionResult same_bytes(std::string_view actual, std::string_view expected) {
    if (actual == expected) return ::testing::AssertionSuccess();
    const std::size_t common = std::min(actual.size(), expected.size());
    std::size_t first = 0;
    while (first < common && actual[first] == expected[first]) ++first;
    return ::testing::AssertionFailure() << actual.size() << " bytes where " << expected.size()
                                         << " were expected, first difference at byte " << first;
}

inline std::string escape_regex(std::string_view text) {
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(std::string(text), special, R"(\$&)");
}

inline constexpr std::size_t GOOD_EXE_SIZE = 1'048'576 + 4099;

}  // namespace tirzel::test
