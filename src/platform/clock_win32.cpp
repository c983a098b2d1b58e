// The monotonic clock on Windows: QueryPerformanceCounter.
#include <windows.h>

#include <cstdint>

#include "platform/clock.h"

namespace tirzel {
namespace {

class PerformanceClock final : public Clock {
public:
    PerformanceClock() {
        LARGE_INTEGER frequency{};
        QueryPerformanceFrequency(&frequency);
        frequency_ = frequency.QuadPart;
    }

    Instant now() const override {
        LARGE_INTEGER counter{};
        QueryPerformanceCounter(&counter);
        // Whole seconds and the remainder apart, so that counter * 10^9 cannot overflow.
        const std::int64_t seconds = counter.QuadPart / frequency_;
        const std::int64_t rest = counter.QuadPart % frequency_;
        return std::chrono::seconds{seconds} + std::chrono::nanoseconds{rest * 1'000'000'000 / frequency_};
    }

private:
    std::int64_t frequency_ = 1;
};

}  // namespace

const Clock& system_clock() {
    static const PerformanceClock clock;
    return clock;
}

}  // namespace tirzel
