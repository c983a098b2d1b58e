# Sourced by the Wine tests that need a session of their own: a Wine desktop keeps the display it
# started with, so a test on its own X display boots its own prefix there (about 7 s and 700 MB
# in TMPDIR). Also the tests' shared `check`, and the check of a start-failure notice. Needs
# $server (scripts/wine-find.sh), $loader (scripts/wine-run.sh) and x_session.sh.

source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/wine-session.sh"

own_prefix=

# Makes $scratch (named after <label>) and starts a private X display, then ends on exit
# whatever was started: the program in $program_pid, the prefix, the display, the scratch
# folder. Skips the test (77) when no X server can be started.
start_own_session() {
    scratch=$(mktemp -d "${TMPDIR:-/tmp}/tirzel-$1.XXXXXX") || exit 1
    program_pid=
    trap end_own_session EXIT
    trap 'exit 130' INT TERM
    start_x_display || { echo "skipped: no X server could be started"; exit 77; }
}

end_own_session() {
    [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null
    stop_own_wine_prefix
    stop_x_display
    rm -rf "$scratch"
}

# Boots a prefix in <folder>/prefix on the current DISPLAY and exports it as WINEPREFIX. The server
# is persistent and detached from our output, which ctest waits on.
boot_own_wine_prefix() {
    own_prefix=$1/prefix
    mkdir "$own_prefix" || return 1
    export WINEPREFIX=$own_prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml="
    "$server" -p </dev/null >/dev/null 2>&1
    wine_quietly "$1/boot.log" timeout 120 "$loader" wineboot
}

# Ends every process of our prefix, a box nobody closed included; never a session of the
# caller's WINEPREFIX, which other tests may be using.
stop_own_wine_prefix() {
    [ -n "$own_prefix" ] || return 0
    WINEPREFIX=$own_prefix "$server" -k >/dev/null 2>&1
    WINEPREFIX=$own_prefix timeout 30 "$server" -w >/dev/null 2>&1
}

failures=0
check() {  # check <description> <command...>
    local what=$1; shift
    if "$@"; then echo "ok   $what"; else echo "FAIL $what"; failures=$((failures + 1)); fi
}

# check_start_failure_notice <name> <box probe> <expected exit code> <expected line, a regex>
#                            <program> [argument...]
# The program and the probe run side by side in $scratch, each bounded; the probe waits for a
# box titled "Tirzel", reads it and presses OK. The notice is one "Error: " line on standard
# error, the same text in the box, and then the exit code.
check_start_failure_notice() {
    local name=$1 box_probe=$2 expected_code=$3 pattern=$4 probe_code code line box
    shift 4
    timeout 60 "$loader" "$@" </dev/null >"$scratch/out" 2>"$scratch/err" &
    program_pid=$!
    timeout 60 "$loader" "$box_probe" Tirzel 40 </dev/null >"$scratch/box" 2>"$scratch/probe"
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
    [ -s "$scratch/out" ] && sed 's/^/     /' "$scratch/out"
    [ -s "$scratch/probe" ] && sed 's/^/     /' "$scratch/probe"
    return 0
}
