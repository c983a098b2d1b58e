#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang (build/fuzz) and runs them all at once,
# each from its committed seed corpus. New inputs go to build/fuzz/corpus/<target>, findings to
# build/fuzz/findings/. Prints each target's executions; exits non-zero on any finding.
#   scripts/fuzz.sh --ci        10 s per target, for CI
#   scripts/fuzz.sh [SECONDS]   longer runs on demand (default 300 s per target)
# Where the caller names a file in TIRZEL_LANE_VERDICT, a failed run writes there what failed,
# in a few words ("findings in backup, manifest"), for its closing line.
set -euo pipefail
cd "$(dirname "$0")/.."

verdict() {
    [ -z "${TIRZEL_LANE_VERDICT:-}" ] || echo "$*" >"$TIRZEL_LANE_VERDICT"
}

seconds=300
case "${1:-}" in
    --ci) seconds=10 ;;
    "") ;;
    *[!0-9]* | 0) echo "usage: $0 [--ci | SECONDS]" >&2; exit 2 ;;
    *) seconds=$1 ;;
esac

build=build/fuzz
targets=(backup first_scan settings sibling_file manifest version reg_value)
started=$(date +%s)

clang_cxx=$(command -v clang++-14 || command -v clang++)
clang_c=$(command -v clang-14 || command -v clang)
CC=$clang_c CXX=$clang_cxx cmake -S tests/fuzz -B "$build" -G Ninja >/dev/null ||
    { verdict "the configure step failed"; exit 1; }
cmake --build "$build" || { verdict "the build failed"; exit 1; }
built=$(date +%s)

mkdir -p "$build/findings" "$build/logs"
pids=()
for target in "${targets[@]}"; do
    mkdir -p "$build/corpus/$target"
    # The first folder receives new inputs; the committed seeds are only read.
    "$build/fuzz_$target" "$build/corpus/$target" "tests/fuzz/corpus/$target" \
        -dict=tests/fuzz/json.dict -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
        -print_final_stats=1 -artifact_prefix="$build/findings/$target-" \
        >"$build/logs/$target.log" 2>&1 &
    pids+=($!)
done

failed=()
printf '%-14s %12s  %s\n' target executions result
for i in "${!targets[@]}"; do
    target=${targets[$i]}
    status=0
    wait "${pids[$i]}" || status=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/logs/$target.log" | tail -n1)
    if [ "$status" -eq 0 ]; then
        printf '%-14s %12s  ok\n' "$target" "${runs:-?}"
    else
        printf '%-14s %12s  FINDING (exit %d), log: %s\n' "$target" "${runs:-?}" "$status" "$build/logs/$target.log"
        failed+=("$target")
    fi
done
echo "build $((built - started)) s, fuzzing $(( $(date +%s) - built )) s, $seconds s per target"
if [ ${#failed[@]} -gt 0 ]; then
    for target in "${targets[@]}"; do
        grep -E 'property broken|ERROR: |SUMMARY: |runtime error' "$build/logs/$target.log" | head -n5 |
            sed "s/^/  $target: /" || true
    done
    echo "fuzz.sh: FINDINGS (inputs in $build/findings/)"
    verdict "findings in $(printf '%s, ' "${failed[@]}" | sed 's/, $//')"
    exit 1
fi
echo "fuzz.sh: no findings"
