#!/usr/bin/env bash
# A failure to start is never silent. Under an X display without GLX, Wine offers no OpenGL
# pixel format, so Tirzel.exe cannot create its OpenGL context: it must write "Error: ..." on
# standard error, show the same text in a message box titled "Tirzel" (a GUI program has no
# console), and exit with code 1 once OK is pressed. A second GUI program sends a line beyond
# ASCII through the same notice, for the text's way to UTF-16. A probe reads each box and
# presses OK. Runs in a Wine prefix of its own, whose session starts on that display.
# Skipped (77) without Xvfb or xdpyinfo, or when no X server can be started.
# Usage: start_failure_notice_test.sh <Tirzel.exe> <message_box_probe.exe> <failure_notice_sender.exe>
set -u
tirzel=$1 probe=$2 sender=$3
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
for tool in Xvfb xdpyinfo; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
loader=$(bash "$root/scripts/wine-find.sh" loader) || exit 1
server=$(bash "$root/scripts/wine-find.sh" server) || exit 1
source "$here/x_session.sh"
source "$here/wine_prefix.sh"

# x_session.sh starts the X server; this takes GLX away from it. exec keeps the server's pid
# the one that stop_x_display ends.
Xvfb() { exec Xvfb "$@" -extension GLX; }

start_own_session notice
if ! xdpyinfo >"$scratch/xdpyinfo" 2>&1; then
    echo "FAIL xdpyinfo cannot read $DISPLAY"
    exit 1
fi
if grep -q GLX "$scratch/xdpyinfo"; then
    echo "FAIL the display still offers GLX; the failure this test needs cannot happen"
    exit 1
fi

boot_own_wine_prefix "$scratch" || { echo "FAIL the Wine prefix did not boot"; exit 1; }

# run_case <name> <program> <expected exit code> <expected standard error line, a regex>
# The program and the probe run side by side, each bounded; the probe waits for the box.
run_case() {
    local name=$1 program=$2 expected_code=$3 pattern=$4 probe_code code line box
    timeout 60 "$loader" "$program" </dev/null >"$scratch/out" 2>"$scratch/err" &
    program_pid=$!
    timeout 60 "$loader" "$probe" Tirzel 40 </dev/null >"$scratch/box" 2>"$scratch/probe"
    probe_code=$?
    wait "$program_pid"
    code=$?
    program_pid=
    # One line, CR LF at its end: the C runtime writes standard error in text mode.
    line=$(sed 's/\r$//' "$scratch/err")
    box=$(cat "$scratch/box")
    check "$name: the probe read a box titled \"Tirzel\" with an icon and OK only, and closed it (probe exit $probe_code)" \
        test "$probe_code" -eq 0
    check "$name: one line on standard error" test "$(wc -l <"$scratch/err")" -eq 1
    check "$name: the line is \"$line\"" grep -qE -- "$pattern" <<<"$line"
    check "$name: the box says the same: \"$box\"" test "$box" = "$line"
    check "$name: the box begins with \"Error: \"" test "${box:0:7}" = "Error: "
    check "$name: exit code $expected_code after the box (got $code)" test "$code" -eq "$expected_code"
    [ -s "$scratch/probe" ] && sed 's/^/     /' "$scratch/probe"
    return 0
}

# The failure provoked is the one this display causes: no pixel format in create_gl_context.
run_case no_opengl_pixel_format "$tirzel" 1 '^Error: no usable OpenGL pixel format: .'
run_case text_beyond_ascii "$sender" 1 '^Error: Grafiktreiber fehlt – Größe ✓ 😀 漢字$'

exit $((failures > 0))
