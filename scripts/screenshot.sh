#!/usr/bin/env bash
# Screenshots of the program a few seconds after its start, each under its own Xvfb server:
# the Linux build, and Tirzel.exe under Wine. Writes tirzel-linux.png and tirzel-windows.png.
#
# Usage: scripts/screenshot.sh [--linux PROGRAM] [--windows TIRZEL_EXE] [--out DIR] [--wait S]
# Without --linux or --windows both are taken, from build/linux and build/windows. Wine uses
# WINEPREFIX if it is set, else a throwaway prefix. The Linux program gets a throwaway data
# folder; its emulated registry is the usual one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/tests/shell/x_session.sh"
source "$root/scripts/wine-session.sh"

linux_program= windows_program= out_dir=$root/build/screenshots wait_seconds=4
while [ $# -gt 0 ]; do
    case $1 in
        --linux) linux_program=$2; shift 2 ;;
        --windows) windows_program=$2; shift 2 ;;
        --out) out_dir=$2; shift 2 ;;
        --wait) wait_seconds=$2; shift 2 ;;
        *) echo "usage: screenshot.sh [--linux PROGRAM] [--windows TIRZEL_EXE] [--out DIR] [--wait S]" >&2; exit 2 ;;
    esac
done
if [ -z "$linux_program" ] && [ -z "$windows_program" ]; then
    linux_program=$root/build/linux/src/shell/tirzel
    windows_program=$root/build/windows/src/shell/Tirzel.exe
fi
mkdir -p "$out_dir"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tirzel-shot.XXXXXX")
program_pid= own_prefix= wine_server=
cleanup() {
    [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null || true
    [ -n "$wine_server" ] && "$wine_server" -k >/dev/null 2>&1 || true
    [ -n "$own_prefix" ] && rm -rf "$own_prefix"
    stop_x_display
    rm -rf "$scratch"
}
trap cleanup EXIT

title=$(program_title)

# shoot <png> <command...>: starts the program on the current display, waits for its window and
# a few frames, saves the window.
shoot() {
    local png=$1; shift
    "$@" >"$scratch/out.log" 2>&1 &
    program_pid=$!
    local id
    if ! id=$(wait_for_window "$title" 90); then
        echo "no window titled \"$title\" appeared; program output:" >&2
        cat "$scratch/out.log" >&2
        return 1
    fi
    sleep "$wait_seconds"
    xwd -id "$id" -silent | convert xwd:- "$png"
    echo "wrote $png"
    kill "$program_pid" 2>/dev/null || true
    wait "$program_pid" 2>/dev/null || true
    program_pid=
}

if [ -n "$linux_program" ]; then
    mkdir -p "$scratch/runtime" "$scratch/data"
    chmod 700 "$scratch/runtime"
    start_x_display
    XDG_RUNTIME_DIR=$scratch/runtime ProgramData=$scratch/data \
        shoot "$out_dir/tirzel-linux.png" "$linux_program"
    stop_x_display
fi

if [ -n "$windows_program" ]; then
    loader=$root/scripts/wine-run.sh
    wine_server=$(bash "$root/scripts/wine-find.sh" server)
    export WINEDEBUG=-all
    # Wine's desktop process keeps the display its server session started with, so the session
    # starts after our Xvfb: a given prefix's running server is stopped first.
    start_x_display
    if [ -z "${WINEPREFIX:-}" ]; then
        own_prefix=$scratch/wine-prefix
        export WINEPREFIX=$own_prefix
        wine_quietly "$scratch/boot.log" "$loader" wineboot
    else
        "$wine_server" -k >/dev/null 2>&1 || true
        timeout 30 "$wine_server" -w >/dev/null 2>&1 || true
    fi
    shoot "$out_dir/tirzel-windows.png" "$loader" "$windows_program"
    "$wine_server" -k >/dev/null 2>&1 || true
    stop_x_display
fi
