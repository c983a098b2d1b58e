// Stand-ins for the services the engine is given, and registry value bytes, shared by the
// engine tests and the benchmarks.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "update/repaint.h"

namespace tirzel::test {

struct FakeClock final : Clock {
    Instant at{std::chrono::seconds(1000)};
    Instant now() const override { return at; }
};

// Update threads call it, so the count is atomic.
struct FakeRepainter final : Repainter {
    std::atomic<int> repaints{0};
    void request_repaint() override { ++repaints; }
    void request_repaint_after(std::chrono::nanoseconds) override {}
};

inline std::vector<std::uint8_t> dword_bytes(std::uint32_t value) {
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

// REG_SZ data of an ASCII text: UTF-16LE units and one NUL unit.
inline std::vector<std::uint8_t> sz_bytes(std::string_view ascii) {
    std::vector<std::uint8_t> bytes;
    for (char c : ascii) {
        bytes.push_back(static_cast<std::uint8_t>(c));
        bytes.push_back(0);
    }
    bytes.resize(bytes.size() + 2, 0);
    return bytes;
}

}  // namespace tirzel::test
