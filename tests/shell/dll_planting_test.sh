#!/usr/bin/env bash
# Tirzel.exe runs as administrator, often from a folder that anyone can write to, so it must load
# no DLL from its own folder. Stand-ins for system DLLs that are not KnownDLLs are put beside a
# copy of it; each leaves a mark ("<name>.dll.loaded") when anything loads it. Wine is told to
# prefer such native files, as Windows' search order does. The program must start, show its
# window and leave no mark:
#   1. with every stand-in;
#   2. with stand-ins only for DLLs that the program does not link, because a stand-in that it
#      imports could break start-up and hide the loads that come later (the window's).
# Wine's own DLLs load some of these names while a program's imports are resolved, before the
# program's first instruction (Wine's user32 imports version.dll; Windows' does not). A control
# program that imports the same KnownDLLs and does nothing else shows which marks those are;
# they are named below, and any other mark of the control fails the test, so that no mark is
# ever put down to Wine unseen.
# Uses the caller's WINEPREFIX and DISPLAY (a session started on that display); skipped (77)
# without them or without xdotool.
# Usage: dll_planting_test.sh <Tirzel.exe> <control.exe> <stand-in folder> <objdump> <names>
#   names: the stand-ins' DLL names without ".dll", separated by ";"
set -u
tirzel=$1 control=$2 standins=$3 objdump=$4
IFS=';' read -r -a names <<<"$5"
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
[ -n "${WINEPREFIX:-}" ] || { echo "skipped: no WINEPREFIX"; exit 77; }
[ -n "${DISPLAY:-}" ] || { echo "skipped: no DISPLAY"; exit 77; }
command -v xdotool >/dev/null || { echo "skipped: xdotool is not installed"; exit 77; }
loader=$root/scripts/wine-run.sh
source "$here/x_session.sh"

# The DLLs the program links: imported, or delay-loaded through its own import libraries.
linked=(dwmapi opengl32 bcrypt crypt32)
# The marks Wine's own DLLs leave, whatever the program does: user32 imports version.dll.
wine_marks=(version)

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tirzel-planted.XXXXXX")
program_pid=
cleanup() {
    [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

failures=0
check() {  # check <description> <command...>
    local what=$1; shift
    if "$@"; then echo "ok   $what"; else echo "FAIL $what"; failures=$((failures + 1)); fi
}

overrides="mscoree=;mshtml="
for name in "${names[@]}"; do
    [ -f "$standins/$name.dll" ] || { echo "FAIL no stand-in $standins/$name.dll"; exit 1; }
    overrides+=";$name=n,b"
done
export WINEDLLOVERRIDES=$overrides
# The program's data stays out of the shared prefix.
mkdir -p "$scratch/data"
export ProgramData="Z:${scratch//\//\\}\\data"

# plant <folder> <exe> <names...>: a fresh folder with a copy of the exe and those stand-ins.
plant() {
    local folder=$1 exe=$2 name; shift 2
    rm -rf "$folder"
    mkdir -p "$folder"
    cp "$exe" "$folder/"
    for name in "$@"; do cp "$standins/$name.dll" "$folder/"; done
}

# marks <folder>: the names whose stand-in was loaded, and those that Wine's loader reports
# loading from that folder (a stand-in whose DllMain did not run would leave no file).
marks() {
    local folder=$1 file
    {
        for file in "$folder"/*.dll.loaded; do
            [ -e "$file" ] && basename "$file" .dll.loaded
        done
        grep -aoE 'Loaded L"[^"]*\\'"$(basename "$folder")"'\\\\[^"\\]+\.dll"' "$folder.log" 2>/dev/null |
            sed -E 's/.*\\\\([^\\"]+)\.dll"$/\1/'
    } | tr '[:upper:]' '[:lower:]'
}
sorted() { printf '%s\n' "$@" | sed '/^$/d' | sort -u; }
joined() { sorted "$@" | paste -sd' ' -; }

# The control imports what the program imports, or it would not show what Wine does for it.
imports() { "$objdump" -p "$1" | sed -n 's/^\s*DLL Name: //p' | tr '[:upper:]' '[:lower:]' | sort -u | paste -sd' ' -; }
program_imports=$(imports "$tirzel")
check "the control imports what Tirzel.exe imports: $program_imports" \
    test "$(imports "$control")" = "$program_imports"

plant "$scratch/control" "$control" "${names[@]}"
WINEDEBUG=+loaddll timeout 60 "$loader" "$scratch/control/$(basename "$control")" </dev/null \
    >/dev/null 2>"$scratch/control.log"
control_marks=$(joined $(marks "$scratch/control"))
check "the control leaves only the marks of Wine's own imports ($(joined "${wine_marks[@]}")): ${control_marks:-none}" \
    test "$control_marks" = "$(joined "${wine_marks[@]}")"

title=$(program_title) || exit 1
# A process that has ended stays a zombie until reaped, and kill -0 succeeds on a zombie.
running() { local stat; stat=$(cat "/proc/$1/stat" 2>/dev/null) && stat=${stat##*) } && [ "${stat:0:1}" != Z ]; }
# run_case <name> <stand-in names...>
run_case() {
    local case=$1 folder=$scratch/$1 window left; shift
    plant "$folder" "$tirzel" "$@"
    WINEDEBUG=+loaddll "$loader" "$folder/$(basename "$tirzel")" </dev/null >/dev/null 2>"$folder.log" &
    program_pid=$!
    if window=$(wait_for_window "$title" 60); then
        echo "ok   $case: the window appeared"
        # The window layer loads its DLLs around the first frames; give them time to come.
        sleep 3
        python3 "$here/close_window.py" "$window" >/dev/null 2>&1
    else
        echo "FAIL $case: no window titled \"$title\" within 60 s"
        failures=$((failures + 1))
    fi
    for _ in $(seq 1 40); do running "$program_pid" || break; sleep 0.25; done
    kill "$program_pid" 2>/dev/null
    wait "$program_pid" 2>/dev/null
    program_pid=
    left=$(sorted $(marks "$folder") | grep -vxF -f <(sorted "${wine_marks[@]}") | paste -sd' ' -)
    check "$case: no stand-in loaded but Wine's own ($(joined "${wine_marks[@]}")); loaded: ${left:-none}" \
        test -z "$left"
}

run_case all_standins "${names[@]}"
unlinked=()
for name in "${names[@]}"; do
    [[ " ${linked[*]} " == *" $name "* ]] || unlinked+=("$name")
done
run_case unlinked_standins "${unlinked[@]}"

exit $((failures > 0))
