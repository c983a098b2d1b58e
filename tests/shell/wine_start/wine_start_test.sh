#!/usr/bin/env bash
# How scripts/wine-run.sh starts Wine where address randomization cannot be turned off.
#   wine_start_test.sh container  Under a filter that refuses personality(ADDR_NO_RANDOMIZE) as a
#                                 container's default seccomp profile does: a program runs, every
#                                 Wine process of its start carries the heap guard, and a program
#                                 that exits 1 by itself runs once and ends with its own code.
#                                 Uses the WINEPREFIX of the environment.
#   wine_start_test.sh guard      The heap guard on its own, with Linux programs whose heap is
#                                 placed by their link address: one in the way of Wine's range is
#                                 started again with the same arguments and environment, up to a
#                                 limit, and then told; one elsewhere is left alone. Needs
#                                 randomization off to place a heap, so skipped (77) where the
#                                 system refuses that.
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
source "$here/../wine_prefix.sh"
source "$root/scripts/wine-layout.sh"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tirzel-wine-start.XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT

build() {  # build <output> <source> [cc option...]
    local output=$1 source=$2
    shift 2
    cc -O1 -Wall -Wextra "$@" -o "$scratch/$output" "$here/$source" || { echo "FAIL could not build $source"; exit 1; }
}

only_line_is() {  # only_line_is <expected> <file>: the file holds that one line (CR LF or LF)
    [ "$(wc -l <"$2")" -eq 1 ] && [ "$(tr -d '\r' <"$2")" = "$1" ]
}

container() {
    build personality_filter personality_filter.c
    local filter=$scratch/personality_filter code
    check "the filter refuses to turn off address randomization" \
        test "$("$filter" setarch "$(uname -m)" --addr-no-randomize true 2>&1)" != ""

    code=0
    (cd "$scratch" && TIRZEL_WINE_HEAP_LOG=$scratch/heap.log "$filter" \
        bash "$root/scripts/wine-run.sh" cmd /c echo ran </dev/null >"$scratch/out" 2>"$scratch/err") || code=$?
    check "a program started under the filter ran (exit $code)" test "$code" -eq 0
    check "it printed its line" only_line_is ran "$scratch/out"
    check "nothing on standard error" test ! -s "$scratch/err"
    check "the loader started by the script carried the heap guard" grep -q ' script ' "$scratch/heap.log"
    check "so did the process that Windows code started" grep -q ' windows ' "$scratch/heap.log"

    code=0
    (cd "$scratch" && "$filter" bash "$root/scripts/wine-run.sh" cmd /c "echo ran>>runs.txt&exit 1" \
        </dev/null >"$scratch/out" 2>"$scratch/err") || code=$?
    check "a program that exits 1 by itself ends with code 1 (got $code)" test "$code" -eq 1
    check "it ran once" only_line_is ran "$scratch/runs.txt"
    check "nothing on standard error" test ! -s "$scratch/err"
    sed 's/^/     /' "$scratch/err"
}

guard() {
    randomization_can_be_turned_off ||
        { echo "skipped: this system refuses to turn off address randomization"; exit 77; }
    local guard_library
    guard_library=$(wine_heap_guard) || { echo "FAIL the heap guard could not be built"; exit 1; }
    # Without randomization a heap starts right after its program: this one 1 MB below Wine's
    # range, in its way, at every new start; the other at the usual low address.
    build in_the_way heap_probe.c -no-pie -Wl,-Ttext-segment=0x7fe00000
    build elsewhere heap_probe.c -no-pie
    local program code
    for program in in_the_way elsewhere; do
        code=0
        LD_PRELOAD=$guard_library TIRZEL_WINE_HEAP_LOG=$scratch/$program.log WINEDEBUG=-all \
            setarch "$(uname -m)" --addr-no-randomize "$scratch/$program" "two words" last \
            </dev/null >"$scratch/$program.out" 2>"$scratch/$program.err" || code=$?
        check "$program: the program itself ended it (exit $code)" test "$code" -eq 3
        check "$program: its arguments arrived unchanged" \
            test "$(grep '^argument' "$scratch/$program.out")" = $'argument two words\nargument last'
        check "$program: it never saw the guard's counter" grep -qx 'new starts (unset)' "$scratch/$program.out"
    done

    check "in_the_way: started again 8 times" test "$(grep -c '^started-again 0x7fe' "$scratch/in_the_way.log")" -eq 8
    check "in_the_way: then run where it was" test "$(grep -c '^in-the-way 0x7fe' "$scratch/in_the_way.log")" -eq 1
    check "in_the_way: one line says so" \
        grep -q "^wine-heap-guard: the heap still starts at 0x7fe.*after 8 new starts$" "$scratch/in_the_way.err"
    check "in_the_way: Wine's memory errors are shown" grep -qx 'WINEDEBUG -all,err+virtual' "$scratch/in_the_way.out"
    check "elsewhere: never started again" test "$(grep -c -v '^clear ' "$scratch/elsewhere.log")" -eq 0
    check "elsewhere: its heap judged clear" grep -q '^clear 0x[0-9a-f]\{5,6\} ' "$scratch/elsewhere.log"
    check "elsewhere: nothing on standard error" test ! -s "$scratch/elsewhere.err"
    check "elsewhere: WINEDEBUG unchanged" grep -qx 'WINEDEBUG -all' "$scratch/elsewhere.out"
}

case ${1:-} in
    container | guard) "$1" ;;
    *) echo "usage: wine_start_test.sh container|guard" >&2; exit 2 ;;
esac
[ "$failures" -eq 0 ]
