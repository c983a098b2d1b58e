// The state shared between the page and the update threads, behind one mutex.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <variant>

namespace tirzel {

struct UpdateState {
    struct Checking {};
    struct UpToDate {};
    struct Downloading { std::string version; };
    struct Installed { std::string version; };
    struct Failed { std::string message; };
    struct Off {};

    std::variant<Checking, UpToDate, Downloading, Installed, Failed, Off> value;

    template <class T>
    bool is() const { return std::holds_alternative<T>(value); }
};

class SharedUpdateState {
public:
    // By reference: moving a by-value UpdateState in here trips GCC 12's -Wmaybe-uninitialized.
    explicit SharedUpdateState(const UpdateState& initial) : state_(initial) {}

    UpdateState copy() const {
        std::lock_guard lock(mutex_);
        return state_;
    }
    void store(UpdateState next) {
        std::lock_guard lock(mutex_);
        state_ = std::move(next);
    }

private:
    mutable std::mutex mutex_;
    UpdateState state_;
};

}  // namespace tirzel
