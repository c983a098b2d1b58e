// Start failures on POSIX: the line on standard error is the whole notice.
#include <cstdio>

#include "shell/failure_notice.h"

namespace tirzel {

void report_start_failure(std::string_view line) {
    std::fprintf(stderr, "%.*s\n", int(line.size()), line.data());
}

}  // namespace tirzel
