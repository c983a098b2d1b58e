#!/usr/bin/env bash
# The Linux program under Xvfb: its window (title, inner size, minimum size, icon, class), a
# second start that exits 0 at once while the first runs, and the first closing cleanly when its
# window is closed. Skipped (77) without Xvfb or xdotool.
# Usage: window_session_test.sh <program>
set -u
program=$1
here=$(cd "$(dirname "$0")" && pwd)
for tool in Xvfb xdotool xprop xwininfo; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
source "$here/x_session.sh"

scratch=$(mktemp -d)
first_pid=
cleanup() {
    [ -n "$first_pid" ] && kill "$first_pid" 2>/dev/null
    stop_x_display
    rm -rf "$scratch"
}
trap cleanup EXIT
mkdir -p "$scratch/runtime" "$scratch/data"
chmod 700 "$scratch/runtime"
export XDG_RUNTIME_DIR=$scratch/runtime ProgramData=$scratch/data
start_x_display || exit 1

failures=0
check() {  # check <description> <command...>
    local what=$1; shift
    if "$@"; then echo "ok   $what"; else echo "FAIL $what"; failures=$((failures + 1)); fi
}

"$program" >"$scratch/first.out" 2>&1 &
first_pid=$!
title=$(program_title)
if ! window=$(wait_for_window "$title" 60); then
    echo "FAIL no window titled \"$title\""
    cat "$scratch/first.out"
    exit 1
fi
echo "ok   a window titled \"$title\" appeared"

# The window is named as it is created; its size limits and icon follow a moment later, so the
# snapshot waits (up to 10 s) until both have been set.
for _ in $(seq 1 40); do
    xwininfo -id "$window" >"$scratch/info"
    xprop -id "$window" >"$scratch/props"
    xprop -id "$window" -notype -f _NET_WM_ICON 32c '=$0,$1\n' _NET_WM_ICON >"$scratch/icon"
    grep -q "minimum size" "$scratch/props" && grep -q "^_NET_WM_ICON=" "$scratch/icon" && break
    sleep 0.25
done
check "inner size 860 x 700 at 96 dpi" grep -q "Width: 860" "$scratch/info"
check "inner height 700" grep -q "Height: 700" "$scratch/info"
check "minimum size 640 x 480" grep -q "minimum size: 640 by 480" "$scratch/props"
check "256 x 256 icon" grep -q "^_NET_WM_ICON=256,256$" "$scratch/icon"
check "window class Tirzel" grep -q 'WM_CLASS(STRING) = "Tirzel", "Tirzel"' "$scratch/props"

start=$(date +%s%N)
timeout 20 "$program" >"$scratch/second.out" 2>&1
second_code=$?
took_ms=$(( ($(date +%s%N) - start) / 1000000 ))
check "a second start exits with code 0 (got $second_code after $took_ms ms)" test "$second_code" -eq 0
check "a second start does not wait (took $took_ms ms)" test "$took_ms" -lt 5000
# A first instance that has died stays a zombie until reaped, and kill -0 succeeds on a zombie.
running() { local stat; stat=$(cat "/proc/$1/stat" 2>/dev/null) && stat=${stat##*) } && [ "${stat:0:1}" != Z ]; }
check "the first instance still runs" running "$first_pid"

# Closed as a window manager would, the first instance ends with code 0 and writes nothing to
# standard error (a sanitizer build reports there, leaks included, on its way out).
close_window() { python3 "$here/close_window.py" "$window"; }
check "closing the window is asked" close_window
for _ in $(seq 1 120); do running "$first_pid" || break; sleep 0.25; done
if running "$first_pid"; then
    echo "FAIL the first instance did not end within 30 s of closing its window"
    failures=$((failures + 1))
else
    wait "$first_pid"
    first_code=$?
    first_pid=
    check "the closed first instance exits with code 0 (got $first_code)" test "$first_code" -eq 0
    check "the closed first instance wrote nothing" test ! -s "$scratch/first.out"
    [ -s "$scratch/first.out" ] && cat "$scratch/first.out"
fi

exit $((failures > 0))
