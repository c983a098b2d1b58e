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
loader=$root/scripts/wine-run.sh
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

# The failure provoked is the one this display causes: no pixel format in create_gl_context.
check_start_failure_notice no_opengl_pixel_format "$probe" 1 '^Error: no usable OpenGL pixel format: .' "$tirzel"
check_start_failure_notice text_beyond_ascii "$probe" 1 '^Error: Grafiktreiber fehlt – Größe ✓ 😀 漢字$' "$sender"

exit $((failures > 0))
