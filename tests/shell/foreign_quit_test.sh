#!/usr/bin/env bash
# Tirzel.exe's event loop ended by a WM_QUIT from outside, posted to its window's thread the way
# another program would end it. A non-zero code is a failure: "Error: ..." on standard error,
# the same text in a message box titled "Tirzel" (a probe reads it and presses OK), exit code 1.
# Code 0 is an ordinary end: exit 0, nothing on standard error. Runs under Xvfb in a Wine
# prefix of its own, whose session starts on that display.
# Skipped (77) without Xvfb, or when no X server can be started.
# Usage: foreign_quit_test.sh <Tirzel.exe> <quit_poster.exe> <message_box_probe.exe>
set -u
tirzel=$1 poster=$2 probe=$3
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
command -v Xvfb >/dev/null || { echo "skipped: Xvfb is not installed"; exit 77; }
loader=$root/scripts/wine-run.sh
server=$(bash "$root/scripts/wine-find.sh" server) || exit 1
source "$here/x_session.sh"
source "$here/wine_prefix.sh"
title=$(program_title) || exit 1

start_own_session quit
boot_own_wine_prefix "$scratch" || { echo "FAIL the Wine prefix did not boot"; exit 1; }

# start_program, then post_quit <code>: the poster waits for the program's window.
start_program() {
    timeout 120 "$loader" "$tirzel" </dev/null >"$scratch/out" 2>"$scratch/err" &
    program_pid=$!
}
post_quit() {
    local code
    timeout 100 "$loader" "$poster" "$title" "$1" 90 </dev/null 2>"$scratch/poster"
    code=$?
    check "quit $1: WM_QUIT posted to the window's thread (poster exit $code)" test "$code" -eq 0
    [ -s "$scratch/poster" ] && sed 's/^/     /' "$scratch/poster"
}
wait_program() {
    wait "$program_pid"
    local code=$?
    program_pid=
    return $code
}

# A non-zero code: the box, the line and exit code 1.
start_program
post_quit 7
timeout 60 "$loader" "$probe" Tirzel 40 </dev/null >"$scratch/box" 2>"$scratch/probe"
probe_code=$?
wait_program
code=$?
line=$(sed 's/\r$//' "$scratch/err")
box=$(cat "$scratch/box")
check "quit 7: the probe read a box titled \"Tirzel\" and closed it (probe exit $probe_code)" test "$probe_code" -eq 0
[ -s "$scratch/probe" ] && sed 's/^/     /' "$scratch/probe"
check "quit 7: one line on standard error" test "$(wc -l <"$scratch/err")" -eq 1
check "quit 7: the line is \"$line\"" test "$line" = "Error: the event loop ended with code 7"
check "quit 7: the box says the same: \"$box\"" test "$box" = "$line"
check "quit 7: exit code 1 after the box (got $code)" test "$code" -eq 1

# Code 0 ends the program as closing its window does.
start_program
post_quit 0
wait_program
code=$?
check "quit 0: exit code 0 (got $code)" test "$code" -eq 0
check "quit 0: nothing on standard error" test ! -s "$scratch/err"
[ -s "$scratch/err" ] && sed 's/^/     /' "$scratch/err"

exit $((failures > 0))
