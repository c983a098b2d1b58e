// No real registry here: the table runs against the emulation only.
#include "reg/backends.h"

namespace tirzel::test {

std::vector<Backend> platform_backends() { return {}; }

}  // namespace tirzel::test
