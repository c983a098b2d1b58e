// Starting this test program again as a child that reports what it received, to see a started
// process's view of its own path and arguments.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/process_end.h"
#include "support/test_env.h"

namespace tirzel::platform {

// The child (StartProcessChild.WritesItsArguments) writes to the file this variable names.
inline constexpr const char* CHILD_OUT_VAR = "TIRZEL_TEST_CHILD_OUT";

// Starts `program`, a copy of this test program, and returns the lines the child wrote: its
// own path, its program argument, the filter, then `args`.
inline std::vector<std::string> run_child(const std::string& program, std::vector<std::string> args) {
    const test::TempDir dir;
    const std::string out = join_path(dir.str(), "child.txt");
    test::ScopedEnv env;
    env.set(CHILD_OUT_VAR, out);  // inherited by the child
    args.insert(args.begin(), "--gtest_filter=StartProcessChild.*");
    const Status st = start_process(program, args);
    EXPECT_TRUE(st.ok()) << st.error;

    // Polled rather than waited for: start_process gives no handle to wait on.
    const std::optional<std::vector<std::string>> lines =
        st.ok() ? test::lines_once_writer_ended(out, std::chrono::seconds(60)) : std::nullopt;
    EXPECT_TRUE(lines.has_value()) << "the child wrote nothing that could be read";
    return lines.value_or(std::vector<std::string>{});
}

}  // namespace tirzel::platform
