#!/usr/bin/env bash
# Smoke test of Tirzel.exe under Wine and Xvfb, as a user would meet it:
#   1. it starts and a window titled "Tirzel v{version}" appears, with the 256 x 256 icon;
#   2. "first_scan.json" appears in the prefix's C:\ProgramData\Tirzel;
#   3. a second start exits with code 0 at once while the first runs, which keeps no thread that
#      its exit would wait for;
#   4. a click on "Apply recommended" writes the recommended policies into Wine's
#      HKEY_LOCAL_MACHINE (64-bit view), and "backup.json" holds a record for each of them;
#   5. closing the window (Alt+F4) ends the first with code 0, and the window did not draw
#      frames while idle (TIRZEL_FRAME_STATS).
#
# Usage: scripts/smoke-windows.sh [TIRZEL_EXE]   (default build/windows/src/shell/Tirzel.exe)
# Uses WINEPREFIX if it is set (scripts/test.sh passes its booted prefix), else a throwaway one;
# a given prefix's wineserver is stopped first, and the test's own is stopped at the end.
# Exit code 0 when every step passed.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/tests/shell/x_session.sh"
source "$root/scripts/wine-session.sh"

exe=${1:-$root/build/windows/src/shell/Tirzel.exe}
[ -f "$exe" ] || { echo "smoke-windows: no $exe; build the windows preset first" >&2; exit 2; }
loader=$root/scripts/wine-run.sh
server=$(bash "$root/scripts/wine-find.sh" server)
export WINEDEBUG=-all

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tirzel-smoke.XXXXXX")
first_pid= own_prefix=
cleanup() {
    [ -n "$first_pid" ] && kill "$first_pid" 2>/dev/null || true
    # The session's server knows our Xvfb, which is about to go.
    [ -n "${WINEPREFIX:-}" ] && "$server" -k >/dev/null 2>&1 || true
    [ -n "$own_prefix" ] && rm -rf "$own_prefix"
    stop_x_display
    rm -rf "$scratch"
}
trap cleanup EXIT

failures=0
pass() { echo "ok   $*"; }
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

# Wine's desktop process belongs to the wineserver session and keeps the display it started
# with; a session begun without one (a prefix booted headless) cannot open windows. So every
# Wine program here runs in a session started after our Xvfb: a given prefix's running server
# is stopped first.
start_x_display || exit 1
if [ -z "${WINEPREFIX:-}" ]; then
    own_prefix=$scratch/wine-prefix
    export WINEPREFIX=$own_prefix
    wine_quietly "$scratch/boot.log" "$loader" wineboot || exit 1
else
    "$server" -k >/dev/null 2>&1 || true
    timeout 30 "$server" -w >/dev/null 2>&1 || true
fi
data_dir=$WINEPREFIX/drive_c/ProgramData/Tirzel
policy_key='HKLM\SOFTWARE\Policies\Google\Chrome'
rm -rf "$data_dir"
"$loader" reg delete "$policy_key" /f /reg:64 </dev/null >/dev/null 2>&1 || true

title=$(program_title)
TIRZEL_FRAME_STATS=1 "$loader" "$exe" </dev/null >"$scratch/first.log" 2>&1 &
first_pid=$!

if window=$(wait_for_window "$title" 120); then
    pass "a window titled \"$title\" appeared"
else
    fail "no window titled \"$title\" within 120 s"
    cat "$scratch/first.log"
    exit 1
fi

# Wine names the X window when the program creates it; the icon, which the program sets right
# after, comes a moment later.
for i in $(seq 1 40); do
    icon=$(xprop -id "$window" -notype -f _NET_WM_ICON 32c '=$0,$1\n' _NET_WM_ICON 2>/dev/null)
    [ "$icon" = "_NET_WM_ICON=256,256" ] && break
    sleep 0.25
done
if [ "$icon" = "_NET_WM_ICON=256,256" ]; then
    pass "the window carries the 256 x 256 icon"
else
    fail "the window's icon: ${icon:-none}"
fi

for i in $(seq 1 120); do
    [ -f "$data_dir/first_scan.json" ] && break
    sleep 0.25
done
if [ -f "$data_dir/first_scan.json" ]; then
    pass "first_scan.json written in C:\\ProgramData\\Tirzel"
else
    fail "no first_scan.json in $data_dir"
fi

start=$(date +%s.%N)
timeout 60 "$loader" "$exe" </dev/null >"$scratch/second.log" 2>&1
second_code=$?
took=$(awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN { printf "%.1f", e - s }')
if [ "$second_code" -eq 0 ]; then
    pass "a second start exited with code 0 after $took s"
else
    fail "a second start exited with code $second_code after $took s"
    cat "$scratch/second.log"
fi
if kill -0 "$first_pid" 2>/dev/null; then
    pass "the first instance still runs"
else
    fail "the first instance ended when the second started"
fi

# Wine kills a process whose Unix side still runs half a second after its Windows side ended:
# no thread of Mesa's shader cache, which the exit would join, may hold it (wine-run.sh).
cache_threads=$(grep -l 'disk\$' /proc/"$first_pid"/task/*/comm 2>/dev/null | wc -l)
if [ "$cache_threads" -eq 0 ]; then
    pass "no shader-cache thread for the exit to wait for"
else
    fail "a shader-cache thread runs ($cache_threads in all), which the exit would wait for"
fi

# The names of the values under the policy key, from `reg query`.
policy_values() {
    "$loader" reg query "$policy_key" /reg:64 2>/dev/null | tr -d '\r' |
        awk '$2 ~ /^REG_/ { print $1 }' | sort
}

# No window manager under Xvfb: the window gets the focus from us. "Apply recommended" sits at
# a fixed place of the page at 96 dpi: the first button of the summary block. ImGui 1.86 drops a
# press and a release that arrive in the same frame, hence the pause between them.
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
sleep 1
xdotool mousemove --window "$window" 76 119
sleep 0.3
xdotool mousedown 1
sleep 0.3
xdotool mouseup 1
for i in $(seq 1 40); do
    [ -n "$(policy_values)" ] && [ -f "$data_dir/backup.json" ] && break
    sleep 0.25
done
sleep 1  # the whole set is written within one frame; let it finish
policy_values >"$scratch/values"
if grep -qx MetricsReportingEnabled "$scratch/values" &&
    "$loader" reg query "$policy_key" /v MetricsReportingEnabled /reg:64 2>/dev/null | grep -q 'REG_DWORD *0x0'; then
    pass "\"Apply recommended\" wrote $(wc -l <"$scratch/values") values, MetricsReportingEnabled = 0"
else
    fail "no recommended values under $policy_key after clicking \"Apply recommended\""
    xwd -id "$window" -silent | convert xwd:- "${TMPDIR:-/tmp}/tirzel-smoke-failure.png" &&
        echo "     the window as it was: ${TMPDIR:-/tmp}/tirzel-smoke-failure.png"
fi
missing_records=0
while read -r name; do
    # backup.json is JSON: each backslash of the key path is written twice.
    if ! grep -qF "\"SOFTWARE\\\\Policies\\\\Google\\\\Chrome|$name\"" "$data_dir/backup.json" 2>/dev/null; then
        echo "     no backup record for $name"
        missing_records=$((missing_records + 1))
    fi
done <"$scratch/values"
if [ -s "$scratch/values" ] && [ "$missing_records" -eq 0 ]; then
    pass "backup.json holds a record for each of them"
else
    fail "backup.json lacks $missing_records records"
fi

# Alt+F4, which Windows' default window procedure turns into a close.
xdotool windowfocus "$window"
sleep 0.5
xdotool key --clearmodifiers alt+F4
first_code=
for i in $(seq 1 120); do
    if ! kill -0 "$first_pid" 2>/dev/null; then
        wait "$first_pid"
        first_code=$?
        break
    fi
    sleep 0.25
done
if [ "$first_code" = 0 ]; then
    pass "closing the window ended the first instance with code 0"
elif [ -z "$first_code" ]; then
    fail "the first instance still runs 30 s after Alt+F4"
else
    fail "closing the window ended the first instance with code $first_code"
    cat "$scratch/first.log"
fi
first_pid=

# A busy loop would draw hundreds of frames a second; the session above needs a few dozen.
frames=$(sed -n 's/^frames drawn: \([0-9]*\).*/\1/p' "$scratch/first.log")
if [ -n "$frames" ] && [ "$frames" -lt 400 ]; then
    pass "$frames frames drawn in the whole session: the window sleeps while idle"
else
    fail "frames drawn in the session: ${frames:-not reported}"
fi

if [ "$failures" -eq 0 ]; then
    echo "smoke-windows: all passed"
    exit 0
fi
echo "smoke-windows: $failures failed"
exit 1
