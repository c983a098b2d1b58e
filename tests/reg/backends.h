// The registry backends that the seam's behaviour table runs against on this platform.
#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "reg/registry_api.h"

namespace tirzel::test {

struct Backend {
    std::string name;  // lower_snake, part of the test name
    std::function<std::unique_ptr<reg::RegistryApi>()> make;
};

// GoogleTest names the parameter in test listings; its bytes would say nothing.
inline void PrintTo(const Backend& backend, std::ostream* os) { *os << backend.name; }

// The backends besides the emulation: the real registry where there is one.
std::vector<Backend> platform_backends();

}  // namespace tirzel::test
