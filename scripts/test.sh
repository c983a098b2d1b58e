#!/usr/bin/env bash
# Builds and tests Tirzel twice: natively on Linux, then cross-built for Windows with MinGW-w64
# with the tests running under Wine in a throwaway prefix. Both test runs always happen (a
# failure in one does not hide the other); prints both ctest summaries and every stage's time,
# then a closing line that counts the tests and names every lane that failed, and exits non-zero
# if anything failed.
#
# Usage: scripts/test.sh [LANE...]   lanes: linux asan fuzz windows (all four by default)
set -euo pipefail
cd "$(dirname "$0")/.."

lanes=("$@")
[ ${#lanes[@]} -gt 0 ] || lanes=(linux asan fuzz windows)
for lane in "${lanes[@]}"; do
    case $lane in
        linux | asan | fuzz | windows) ;;
        *) echo "usage: scripts/test.sh [linux|asan|fuzz|windows]..." >&2; exit 2 ;;
    esac
done

started=$(date +%s)
logs=$(mktemp -d "${TMPDIR:-/tmp}/tirzel-test.XXXXXX")

# A private Xvfb for the Windows tests, so that the ones that need a window run too.
source tests/shell/x_session.sh
source scripts/wine-session.sh
source scripts/wine-layout.sh

cleanup() {
    stop_x_display
    end_wine_session
    rm -rf "$logs"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

stage_report=()
failed=0
failed_stages=()  # "name<TAB>exit code", in the order they ran

# Runs one stage, timing it; a failed stage is recorded, named in the closing line and fails the
# script at the end.
stage() {
    local name=$1; shift
    local start end status=0
    start=$(date +%s.%N)
    echo "=== $name"
    "$@" || status=$?
    end=$(date +%s.%N)
    local took
    took=$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.1f", e - s }')
    if [ "$status" -eq 0 ]; then
        stage_report+=("$(printf '%-22s %7s s  ok' "$name" "$took")")
    else
        stage_report+=("$(printf '%-22s %7s s  FAILED (exit %d)' "$name" "$took" "$status")")
        failed_stages+=("$name"$'\t'"$status")
        failed=1
    fi
    return "$status"
}

# ctest's output goes to our output and to a log, from which the summary is printed again at the
# end. No pipe (tee): a Wine process left behind by a killed test would hold it open.
run_ctest() {
    local preset=$1; shift
    "$@" ctest --preset "$preset" --output-log "$logs/ctest-$preset.log"
}

summary_of() {
    local log=$logs/ctest-$1.log
    if [ ! -f "$log" ]; then echo "  (tests not run)"; return; fi
    grep -E 'tests passed|tests failed out of|Total Test time|^\s+[0-9]+ - |The following tests' "$log" |
        sed 's/^/  /' || echo "  (no summary: ctest did not finish)"
}

# One lane per preset: configure, build, test. A later lane (an AddressSanitizer preset, say)
# follows the same shape.
linux_lane() {
    stage "linux configure" cmake --preset linux -DTIRZEL_WARNINGS_AS_ERRORS=ON >/dev/null || return 0
    stage "linux build" cmake --build --preset linux || return 0
    stage "linux test" run_ctest linux || true
}

# The tests run in a prefix of their own (scripts/wine-session.sh); ctest is bounded by a timeout,
# in case a Wine process holds its output open. Where the heap guard is needed, every Wine
# process notes in a log whether it had to start again (scripts/wine-heap-guard.c); a log named
# by the caller (scripts/repeat-wine.sh) is kept.
windows_lane() {
    export TIRZEL_WINE_HEAP_LOG=${TIRZEL_WINE_HEAP_LOG:-$logs/wine-heap.log}
    stage "windows configure" cmake --preset windows -DTIRZEL_WARNINGS_AS_ERRORS=ON >/dev/null || return 0
    stage "windows build" cmake --build --preset windows || return 0
    stage "wine display" start_x_display || return 0
    stage "wine prefix" start_wine_session || return 0
    stage "windows test" run_ctest windows timeout --foreground --kill-after=30 1200 || true
    stage "windows smoke" env WINEPREFIX="$wine_prefix" \
        timeout --kill-after=30 600 bash scripts/smoke-windows.sh build/windows/src/shell/Tirzel.exe || true
    WINEPREFIX=$wine_prefix "$wine_server" -k >/dev/null 2>&1 || true
}

# The readers of outside input, fuzzed for a short fixed time; any finding fails the stage.
fuzz_lane() {
    TIRZEL_LANE_VERDICT=$logs/verdict-fuzz stage "fuzz" bash scripts/fuzz.sh --ci || true
}

# The Linux tests again, built with AddressSanitizer and UndefinedBehaviorSanitizer; any report
# fails the stage.
asan_lane() {
    TIRZEL_LANE_VERDICT=$logs/verdict-asan stage "asan" bash scripts/test-asan.sh || true
}

for lane in "${lanes[@]}"; do "${lane}_lane"; done

# Said once, where randomization could not be turned off: how many Wine loader starts the heap
# guard began again before they ran, and any it let run with the heap still in the way.
wine_heap_report() {
    randomization_can_be_turned_off && return 0
    local again starts in_the_way
    read -r again starts in_the_way < <(wine_heap_counts "$TIRZEL_WINE_HEAP_LOG")
    echo "=== Wine starts"
    echo "  address randomization could not be turned off here (personality(ADDR_NO_RANDOMIZE) refused):"
    echo "  Wine's loader started $starts times; $again times the heap guard started it again before"
    echo "  it ran, its heap in the way of Wine's fixed range; $in_the_way ran with the heap still in the way"
}

echo
echo "=== ctest summary, linux"
summary_of linux
echo "=== ctest summary, windows (under Wine)"
summary_of windows
for lane in "${lanes[@]}"; do [ "$lane" != windows ] || wine_heap_report; done
echo "=== stage times"
printf '  %s\n' "${stage_report[@]}"
printf '  %-22s %7s s\n' "total" "$(( $(date +%s) - started ))"
# The closing line counts the tests of the linux and windows runs together, then names every
# failure: a run's failed tests, a run that never ran or did not finish, a failed stage with what
# its script said of it.
counts() {
    local log=$logs/ctest-$1.log
    [ -f "$log" ] || { echo "0 0 0"; return; }
    sed -n 's/.*tests passed, \([0-9]*\) tests failed out of \([0-9]*\).*/\1 \2/p' "$log" | tail -n1 |
        awk '{ print $2 - $1, $1, $2 } END { if (NR == 0) print "0 0 0" }'
}
passed=0 failed_tests=0 notes=()
for lane in "${lanes[@]}"; do
    case $lane in linux | windows) ;; *) continue ;; esac
    read -r lane_passed lane_failed lane_total < <(counts "$lane")
    passed=$((passed + lane_passed)) failed_tests=$((failed_tests + lane_failed))
    if [ ! -f "$logs/ctest-$lane.log" ]; then
        notes+=("the $lane tests never ran")
    elif ! grep -q 'tests failed out of' "$logs/ctest-$lane.log"; then
        notes+=("the $lane tests did not finish")
    elif [ "$lane_failed" -ne 0 ]; then
        notes+=("$lane: $lane_failed of $lane_total failed")
    fi
done
for entry in "${failed_stages[@]}"; do
    name=${entry%%$'\t'*} code=${entry#*$'\t'}
    case $name in
        "linux test" | "windows test")
            # Said above by its counts, unless the tests passed and ctest still failed.
            lane=${name% test}
            read -r _ lane_failed _ < <(counts "$lane")
            if grep -qs 'tests failed out of' "$logs/ctest-$lane.log" && [ "$lane_failed" -eq 0 ]; then
                notes+=("$name failed (exit $code)")
            fi ;;
        asan | fuzz)
            if [ -s "$logs/verdict-$name" ]; then
                notes+=("$name: $(cat "$logs/verdict-$name")")
            else
                notes+=("$name failed (exit $code)")
            fi ;;
        *) notes+=("$name failed (exit $code)") ;;
    esac
done
if [ "$failed" -ne 0 ]; then
    echo "test.sh: FAILED"
else
    echo "test.sh: all green"
fi
closing="total: $passed passed, $failed_tests failed"
for note in "${notes[@]}"; do closing+="; $note"; done
echo "$closing"
exit "$failed"
