#!/usr/bin/env bash
# Calls through the program's delay-load machinery (cmake/delay_load.cmake and our
# __delayLoadHelper2), made by a probe program under Wine (delay_load/delay_load_probe_win32.cpp):
#   calls     the first call into a DLL whose DllMain leaves garbage in XMM0-XMM3 gets its
#             arguments as they were passed, floating-point ones included, and binds its slot;
#   failures  a DLL that cannot be loaded (on the main thread or another), a function that the DLL
#             lacks, and a copy of the DLL beside the probe but none in System32 each end the
#             probe with the start-failure notice: one "Error: " line on standard error naming
#             the DLL or function and the system's error, the same text in a box titled
#             "Tirzel", which a probe reads and closes, and exit code 1; never an exception.
# The helper loads from System32 only, so the DLL is copied into the System32 of the caller's
# prefix for the run and removed afterwards (ctest keeps the two groups apart).
# Uses the caller's WINEPREFIX and DISPLAY; skipped (77) without them.
# Usage: delay_load_test.sh calls|failures <probe.exe> <tirzel_probe.dll> <message_box_probe.exe>
set -u
group=$1 probe=$2 dll=$3 box_probe=$4
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
source "$here/wine_prefix.sh"  # its checks only: this test runs in the caller's prefix
[ -n "${WINEPREFIX:-}" ] || { echo "skipped: no WINEPREFIX"; exit 77; }
[ -n "${DISPLAY:-}" ] || { echo "skipped: no DISPLAY"; exit 77; }
loader=$root/scripts/wine-run.sh
system32=$WINEPREFIX/drive_c/windows/system32
[ -d "$system32" ] || { echo "FAIL no System32 in $WINEPREFIX"; exit 1; }
export WINEDEBUG=-all

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tirzel-delay-load.XXXXXX")
installed=
program_pid=
cleanup() {
    [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null
    [ -n "$installed" ] && rm -f "$installed"
    rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

install_dll() {
    installed=$system32/$(basename "$dll")
    cp "$dll" "$installed"
}

# call_case <mode>: the probe's call must come back intact; a notice instead would wait for OK,
# so the probe is bounded.
call_case() {
    local mode=$1 code
    timeout 60 "$loader" "$probe" "$mode" </dev/null >"$scratch/out" 2>"$scratch/err"
    code=$?
    sed 's/\r$//; s/^/     /' "$scratch/out" "$scratch/err"
    check "$mode: what the DLL received is what was sent, and the slot is bound (exit $code)" test "$code" -eq 0
}

# The system's texts differ between Windows and Wine; the codes at their end do not.
case $group in
calls)
    install_dll
    call_case four_floats
    call_case mixed_arguments
    ;;
failures)
    # Before the DLL is in System32 (an interrupted run may have left it there): a copy beside
    # the probe must not be taken.
    rm -f "$system32/$(basename "$dll")"
    mkdir "$scratch/beside"
    cp "$probe" "$dll" "$scratch/beside/"
    check_start_failure_notice copy_beside_the_program "$box_probe" 1 \
        "^Error: could not load tirzel_probe\.dll from System32: .+ \(os error 126\)$" \
        "$scratch/beside/$(basename "$probe")" four_floats
    install_dll
    check_start_failure_notice absent_dll "$box_probe" 1 \
        "^Error: could not load tirzel_absent\.dll from System32: .+ \(os error 126\)$" "$probe" absent_dll
    check_start_failure_notice absent_dll_on_thread "$box_probe" 1 \
        "^Error: could not load tirzel_absent\.dll from System32: .+ \(os error 126\)$" "$probe" absent_dll_on_thread
    check_start_failure_notice absent_function "$box_probe" 1 \
        "^Error: could not find probe_function_it_lacks in tirzel_probe\.dll: .+ \(os error 127\)$" "$probe" absent_function
    ;;
*)
    echo "usage: delay_load_test.sh calls|failures <probe.exe> <tirzel_probe.dll> <message_box_probe.exe>"
    exit 64
    ;;
esac

exit $((failures > 0))
