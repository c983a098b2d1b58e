// The one way the program reaches the GUI toolkit from outside a frame: repaint requests.
#pragma once

#include <chrono>

namespace tirzel {

struct Repainter {
    virtual ~Repainter() = default;
    // Thread-safe: the update thread calls it after each store.
    virtual void request_repaint() = 0;
    // UI thread: a frame after `delay`; the earliest pending request is honoured.
    virtual void request_repaint_after(std::chrono::nanoseconds delay) = 0;
};

}  // namespace tirzel
