#!/usr/bin/env bash
# Repeats what the Windows tests do under Wine, to show that they pass every time they should.
#
#   scripts/repeat-wine.sh lanes N        N whole Windows lanes in a row, each exactly as
#                                         scripts/test.sh runs it (`scripts/test.sh windows`: a
#                                         fresh display and prefix, ctest, the smoke run); prints
#                                         each lane's result, its test stage's time and any failed
#                                         test, and keeps the output of a failed lane
#   scripts/repeat-wine.sh starts N [J]   N starts of a bare program (Wine's hostname.exe)
#                                         through scripts/wine-run.sh, J at once (default 8), in
#                                         one fresh prefix; prints what Wine said of each failed
#                                         start (WINEDEBUG=err+all)
#
# Where address randomization cannot be turned off, each also says how often the heap guard
# started Wine's loader again (scripts/wine-heap-guard.c). Run scripts/setup.sh first. Exits
# non-zero if anything failed.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/wine-layout.sh

usage() {
    echo "usage: scripts/repeat-wine.sh lanes N | starts N [J]" >&2
    exit 2
}

kept=$(mktemp -d "${TMPDIR:-/tmp}/tirzel-repeat.XXXXXX")

seconds_since() { awk -v s="$1" -v e="$(date +%s.%N)" 'BEGIN { printf "%.0f", e - s }'; }

guarded=0
randomization_can_be_turned_off || guarded=1

# heap_guard_report <log> <prefix>: the heap guard's counts, where it was needed, in all and by
# who started the loader: a script, the loader itself, or Windows code (Wine's own services,
# a test's child process). The log, with each heap's place, is kept.
heap_guard_report() {
    [ "$guarded" -eq 1 ] || return 0
    echo "$2the heap guard's log is kept in $1"
    local origin label again ran stuck
    for origin in "" script loader windows; do
        case $origin in
            "") label="in all" ;; script) label="by a script" ;;
            loader) label="by itself" ;; windows) label="by Windows code" ;;
        esac
        read -r again ran stuck < <(wine_heap_counts "$1" "$origin")
        echo "$2Wine's loader started $label: $ran times, $again times again before it ran;" \
            "$stuck ran with the heap in the way"
    done
}

repeat_lanes() {
    local count=$1 i start code took test_time failed_lanes=0
    for i in $(seq 1 "$count"); do
        start=$(date +%s.%N)
        code=0
        TIRZEL_WINE_HEAP_LOG=$kept/heap-$i.log bash scripts/test.sh windows >"$kept/lane-$i.log" 2>&1 || code=$?
        took=$(seconds_since "$start")
        [ ! -f "$kept/heap-$i.log" ] || cat "$kept/heap-$i.log" >>"$kept/heap.log"
        rm -f "$kept/heap-$i.log"
        test_time=$(sed -n 's/^ *windows test *\([0-9.]*\) s.*/\1/p' "$kept/lane-$i.log")
        if [ "$code" -eq 0 ]; then
            printf 'lane %3d  ok      %4d s in all, %s s of tests\n' "$i" "$took" "${test_time:-?}"
            rm -f "$kept/lane-$i.log"
        else
            failed_lanes=$((failed_lanes + 1))
            printf 'lane %3d  FAILED  %4d s in all, %s s of tests; output kept in %s\n' \
                "$i" "$took" "${test_time:-?}" "$kept/lane-$i.log"
            # ctest's failed tests (listed twice, by ctest and by the summary), the smoke test's,
            # and the failed stages.
            grep -E '^[[:space:]]+[0-9]+ - .*\)$|^FAIL |FAILED \(exit' "$kept/lane-$i.log" |
                grep -v '(Skipped)$' | sed 's/^[[:space:]]*/          /' | sort -u
        fi
    done
    heap_guard_report "$kept/heap.log" "repeat-wine: all lanes, "
    echo "repeat-wine: $((count - failed_lanes)) of $count lanes passed"
    [ "$failed_lanes" -eq 0 ]
}

# One start of the bare program; a failure leaves its number and what Wine said. Each start
# that ends is counted, so that starts cut short are never taken for passed ones.
start_once() {
    local n=$1 code=0
    WINEDEBUG=err+all bash scripts/wine-run.sh hostname </dev/null >"$kept/start-$n.log" 2>&1 || code=$?
    if [ "$code" -eq 0 ]; then
        rm -f "$kept/start-$n.log"
        echo "$n" >>"$kept/passed"
    else
        echo "$n $code" >>"$kept/failures"
    fi
}

repeat_starts() {
    local count=$1 jobs=$2 start took failures passed=0 never_ran
    source scripts/wine-session.sh
    trap end_wine_session EXIT
    start_wine_session || { echo "repeat-wine: the prefix did not boot" >&2; return 1; }
    export kept TIRZEL_WINE_HEAP_LOG=$kept/heap.log
    export -f start_once
    start=$(date +%s.%N)
    seq 1 "$count" | xargs -P "$jobs" -I{} bash -c 'start_once {}'
    took=$(seconds_since "$start")
    failures=0
    [ -f "$kept/failures" ] && failures=$(wc -l <"$kept/failures")
    [ -f "$kept/passed" ] && passed=$(wc -l <"$kept/passed")
    rm -f "$kept/passed"
    never_ran=$((count - passed - failures))
    if [ "$failures" -gt 0 ]; then
        sort -n "$kept/failures" | while read -r n code; do
            echo "start $n: exit $code: $(tr '\n' ' ' <"$kept/start-$n.log")"
        done
        echo "what each failed start said is kept in $kept"
    fi
    heap_guard_report "$kept/heap.log" "repeat-wine: "
    [ "$never_ran" -eq 0 ] || echo "repeat-wine: $never_ran starts never ran or never ended"
    echo "repeat-wine: $passed of $count starts passed, $jobs at once, in $took s"
    [ "$passed" -eq "$count" ]
}

status=0
case ${1:-} in
    lanes) [ $# -eq 2 ] || usage; repeat_lanes "$2" || status=$? ;;
    starts) [ $# -ge 2 ] && [ $# -le 3 ] || usage; repeat_starts "$2" "${3:-8}" || status=$? ;;
    *) usage ;;
esac
[ -n "$(ls -A "$kept")" ] || rmdir "$kept"
exit "$status"
