// Update checks run on detached threads that hold the repainter until they end. A test world
// waits for them before it restores the environment and removes the folders they may be using:
// setenv racing with a running thread's getenv crashes.
#pragma once

#include <chrono>
#include <memory>
#include <thread>

namespace tirzel::test {

template <class T>
void wait_until_only_owners_hold(const std::shared_ptr<T>& shared, long owners) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (shared.use_count() > owners && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

}  // namespace tirzel::test
