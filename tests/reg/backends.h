// The registry backends that the seam's behaviour table runs against on this platform.
#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "reg/registry_api.h"
#include "reg/registry_memory.h"

namespace tirzel::test {

struct Backend {
    std::string name;  // lower_snake, part of the test name
    std::function<std::unique_ptr<reg::RegistryApi>()> make;
    // For the machine's own registry, which every test process shares: held while a test
    // changes values outside a scratch key of its own, so that others wanting them wait.
    std::function<std::shared_ptr<void>()> hold_exclusively;
};

// GoogleTest names the parameter in test listings; its bytes would say nothing.
inline void PrintTo(const Backend& backend, std::ostream* os) { *os << backend.name; }

// The backends besides the emulation: the real registry where there is one.
std::vector<Backend> platform_backends();

// The emulation first, then the platform's.
inline std::vector<Backend> all_backends() {
    std::vector<Backend> backends = {{"memory", [] { return std::make_unique<reg::MemoryRegistry>(); }, nullptr}};
    for (Backend& b : platform_backends()) backends.push_back(std::move(b));
    return backends;
}

}  // namespace tirzel::test
