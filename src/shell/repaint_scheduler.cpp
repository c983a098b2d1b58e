// The repaint scheduler: one mutex around the earliest pending request and the settle count.
#include "shell/repaint_scheduler.h"

#include <utility>

namespace tirzel {

void RepaintScheduler::set_wake(std::function<void()> wake) {
    std::lock_guard lock(mutex_);
    wake_ = std::move(wake);
}

void RepaintScheduler::request_repaint() {
    std::lock_guard lock(mutex_);
    const Instant now = clock_.now();
    if (!due_ || now < *due_) due_ = now;
    // Woken under the lock, so the wake cannot race with set_wake(nullptr) at shutdown.
    if (wake_) wake_();
}

void RepaintScheduler::request_repaint_after(std::chrono::nanoseconds delay) {
    std::lock_guard lock(mutex_);
    const Instant at = clock_.now() + (delay > delay.zero() ? delay : delay.zero());
    if (!due_ || at < *due_) due_ = at;
}

void RepaintScheduler::note_input() {
    std::lock_guard lock(mutex_);
    settle_frames_left_ = SETTLE_FRAMES;
}

std::optional<std::chrono::nanoseconds> RepaintScheduler::time_until_frame() const {
    std::lock_guard lock(mutex_);
    if (settle_frames_left_ > 0) return std::chrono::nanoseconds{0};
    if (!due_) return std::nullopt;
    return elapsed_between(clock_.now(), *due_);
}

bool RepaintScheduler::take_frame() {
    std::lock_guard lock(mutex_);
    const bool is_due = due_ && *due_ <= clock_.now();
    if (is_due) due_.reset();
    if (settle_frames_left_ > 0) {
        --settle_frames_left_;
        return true;
    }
    return is_due;
}

}  // namespace tirzel
