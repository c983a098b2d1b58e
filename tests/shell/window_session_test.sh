#!/usr/bin/env bash
# The Linux program under Xvfb: its window (title, inner size, minimum size, icon, class), and a
# second start that exits 0 at once while the first runs. Skipped (77) without Xvfb or xdotool.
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
title="Tirzel v0.2.0"
if ! window=$(wait_for_window "$title" 60); then
    echo "FAIL no window titled \"$title\""
    cat "$scratch/first.out"
    exit 1
fi
echo "ok   a window titled \"$title\" appeared"

xwininfo -id "$window" >"$scratch/info"
xprop -id "$window" >"$scratch/props"
xprop -id "$window" -notype -f _NET_WM_ICON 32c '=$0,$1\n' _NET_WM_ICON >"$scratch/icon"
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
check "the first instance still runs" kill -0 "$first_pid"

exit $((failures > 0))
