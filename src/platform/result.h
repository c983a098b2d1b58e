// Failures travel as display texts: an operation returns a value or one sentence for the screen.
#pragma once

#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace tirzel {

struct Failure {
    std::string text;
};

template <class T>
struct [[nodiscard]] Result {
    T value{};
    std::string error;  // empty = success

    Result(T v = T{}) : value(std::move(v)) {}
    Result(Failure f) : error(std::move(f.text)) { assert(!error.empty()); }
    bool ok() const { return error.empty(); }
};

using Status = Result<std::monostate>;  // success: return {};

}  // namespace tirzel
