// The monotonic clock on POSIX: CLOCK_MONOTONIC.
#include <time.h>

#include "platform/clock.h"

namespace tirzel {
namespace {

class MonotonicClock final : public Clock {
public:
    Instant now() const override {
        timespec reading{};
        clock_gettime(CLOCK_MONOTONIC, &reading);
        // The sum is in nanoseconds: 2 s and 5 ns give 2000000005.
        return std::chrono::seconds{reading.tv_sec} + std::chrono::nanoseconds{reading.tv_nsec};
    }
};

}  // namespace

const Clock& system_clock() {
    // Built once, on the first call, even when threads race; later calls return the same object.
    static const MonotonicClock clock;
    return clock;
}

}  // namespace tirzel
