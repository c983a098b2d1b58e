#!/usr/bin/env bash
# The program's exit codes for the failures on its way to the window, each with its one line on
# standard error. Usage: exit_codes_test.sh <program>
set -u
program=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/runtime"
chmod 700 "$scratch/runtime"

# run_case <name> <expected code> <expected first line, as a grep pattern> <stack limit in KiB>
# A private runtime folder, so a running instance of the developer's does not make this one a
# second instance; a private data folder. Never a display: no case may open a window.
failures=0
run_case() {
    local name=$1 expected_code=$2 pattern=$3 stack_kib=$4 code
    (
        ulimit -s "$stack_kib"
        exec env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR="$scratch/runtime" \
            ProgramData="$scratch/data" timeout 60 "$program"
    ) >"$scratch/out" 2>"$scratch/err"
    code=$?
    if [[ $code -eq $expected_code ]] && head -n 1 "$scratch/err" | grep -q -- "$pattern" &&
        [[ $(wc -l <"$scratch/err") -eq 1 ]]; then
        echo "ok   $name: exit $code, $(cat "$scratch/err")"
    else
        echo "FAIL $name: expected exit $expected_code and one line matching '$pattern'; got exit $code and:"
        cat "$scratch/err"
        failures=$((failures + 1))
    fi
}

# The toolkit finds no display.
run_case no_display 1 '^Error: .' 8192
# Threads get the main thread's stack limit as their stack size: with an absurd limit the
# clean-up thread cannot start, before any window is tried.
run_case clean_up_thread_cannot_start 101 '^failed to spawn thread: .' 1000000000

exit $((failures > 0))
