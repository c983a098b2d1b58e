// Monotonic instants and the clock seam that lets tests set the time.
#pragma once

#include <chrono>
#include <cstdint>

namespace tirzel {

// A reading of the monotonic clock, counted from an arbitrary origin.
using Instant = std::chrono::nanoseconds;

struct Clock {
    virtual ~Clock() = default;
    virtual Instant now() const = 0;
};

// The platform's monotonic clock (QueryPerformanceCounter on Windows).
const Clock& system_clock();

// now - earlier, or zero when the reading lies before the stored instant.
inline std::chrono::nanoseconds elapsed_between(Instant earlier, Instant now) {
    return now > earlier ? now - earlier : std::chrono::nanoseconds{0};
}

}  // namespace tirzel
