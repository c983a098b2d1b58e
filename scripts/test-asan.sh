#!/usr/bin/env bash
# Builds the Linux tests with AddressSanitizer and UndefinedBehaviorSanitizer (preset "asan",
# build/asan) and runs them. Any report fails the run. A process with a report exits non-zero,
# which fails its test; an ASan or leak report also lands in a file in one folder that must stay
# empty, so that it counts even from a process whose exit code no test looks at (a restarted
# helper, say). UBSan reports cannot go there (GCC's UBSan ignores log_path beside ASan); they
# go to standard error and stop the process. Prints ctest's summary, the reports and the time.
# Where the caller names a file in TIRZEL_LANE_VERDICT, a failed run writes there what failed,
# in a few words ("1 of 321 failed; 2 sanitizer reports"), for its closing line.
set -euo pipefail
cd "$(dirname "$0")/.."

started=$(date +%s)
reports=$(mktemp -d "${TMPDIR:-/tmp}/tirzel-asan.XXXXXX")
trap 'rm -rf "$reports"' EXIT
trap 'exit 130' INT TERM

verdict() {
    [ -z "${TIRZEL_LANE_VERDICT:-}" ] || echo "$*" >"$TIRZEL_LANE_VERDICT"
}

echo "=== asan configure"
cmake --preset asan >/dev/null || { verdict "the configure step failed"; exit 1; }
echo "=== asan build"
cmake --build --preset asan || { verdict "the build failed"; exit 1; }

# LeakSanitizer stops the world through ptrace-like thread suspension; some sandboxes forbid it,
# and then every process would end with "LeakSanitizer has encountered a fatal error". Probe once
# with a real test executable and run without leak checks only if it cannot work here.
leaks=1
probe_out=$(ASAN_OPTIONS=detect_leaks=1 build/asan/tests/json/tirzel_json_tests --gtest_list_tests 2>&1 >/dev/null) || true
if grep -qE "LeakSanitizer has encountered a fatal error|does not work under ptrace" <<<"$probe_out"; then
    leaks=0
    echo "test-asan.sh: LeakSanitizer does not work here; leak checks are OFF for this run:"
    sed 's/^/  /' <<<"$probe_out" | head -n 5
fi

# halt_on_error is the default of ASan and -fno-sanitize-recover=all makes UBSan stop; the rest
# widens what ASan looks for.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=$leaks:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:strict_string_checks=1:log_path=$reports/asan:log_exe_name=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

echo "=== asan test"
status=0
ctest --preset asan --output-log "$reports/ctest.log" || status=$?

echo
echo "=== ctest summary, linux with sanitizers"
grep -E 'tests passed|tests failed out of|Total Test time|^\s+[0-9]+ - |The following tests' \
    "$reports/ctest.log" | sed 's/^/  /' || echo "  (no summary: ctest did not finish)"

found=$(find "$reports" -type f -name 'asan.*' | sort)
if [ -n "$found" ]; then
    echo "=== sanitizer reports ($(wc -l <<<"$found") files)"
    while IFS= read -r file; do
        echo "--- $(basename "$file")"
        cat "$file"
    done <<<"$found"
    status=1
fi

# What failed, for the caller's closing line: the failed tests as ctest counted them (or that
# ctest did not finish) and the report files.
failures=""
counted=$(sed -n 's/.*tests passed, \([0-9]*\) tests failed out of \([0-9]*\).*/\1 of \2 failed/p' \
    "$reports/ctest.log" 2>/dev/null | tail -n1)
if [ -z "$counted" ]; then
    failures="the tests did not finish"
elif [ "${counted%% *}" != 0 ]; then
    failures=$counted
fi
if [ -n "$found" ]; then
    count=$(wc -l <<<"$found")
    failures+="${failures:+; }$count sanitizer report$([ "$count" -eq 1 ] || echo s)"
fi
[ "$status" -eq 0 ] || [ -n "$failures" ] || failures="ctest failed (exit $status)"
if [ -n "$failures" ]; then
    status=1
    verdict "$failures"
fi

echo "=== leak checks: $([ "$leaks" -eq 1 ] && echo on || echo OFF)"
echo "=== total $(($(date +%s) - started)) s"
if [ "$status" -ne 0 ]; then
    echo "test-asan.sh: FAILED"
else
    echo "test-asan.sh: all green"
fi
exit "$status"
