// When the event loop draws: on input (plus the few frames ImGui needs to settle hover and
// active states) and on repaint requests, immediate from any thread or delayed from the UI
// thread, the earliest pending one honoured. Portable, so the loop's decisions are tested alone.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>

#include "platform/clock.h"
#include "update/repaint.h"

namespace tirzel {

class RepaintScheduler final : public Repainter {
public:
    // Frames drawn after input: ImGui sees a click's release one frame, shows its effect the
    // next, and settles hover on the third.
    static constexpr int SETTLE_FRAMES = 3;

    explicit RepaintScheduler(const Clock& clock) : clock_(clock) {}

    // How the loop is woken from its wait; set before other threads can request repaints, and
    // cleared (nullptr) before the toolkit shuts down, so a late request wakes nothing.
    void set_wake(std::function<void()> wake);

    void request_repaint() override;
    void request_repaint_after(std::chrono::nanoseconds delay) override;

    // UI thread: input arrived, so draw the settle frames.
    void note_input();

    // How long the loop may wait for events before the next frame is due: zero to draw at
    // once, nullopt to wait until an event arrives.
    std::optional<std::chrono::nanoseconds> time_until_frame() const;

    // UI thread, after waiting: whether to draw a frame now. Consumes a settle frame and the
    // repaint that has come due; a delayed request not yet due stays pending.
    bool take_frame();

private:
    const Clock& clock_;
    mutable std::mutex mutex_;
    std::function<void()> wake_;
    std::optional<Instant> due_;
    int settle_frames_left_ = 0;
};

}  // namespace tirzel
