# Sourced by scripts/wine-run.sh, scripts/test.sh and scripts/repeat-wine.sh: how a Wine process
# keeps its heap clear of the fixed ranges that Wine's loader reserves only once it runs
# (Debian's Wine has no preloader to reserve them first).

wine_layout_scripts=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# Where the system lets a process turn off address randomization for itself and its children,
# the heap follows the loader, clear of those ranges, every time. A container's default seccomp
# profile refuses it.
randomization_can_be_turned_off() {
    setarch "$(uname -m)" --addr-no-randomize true 2>/dev/null
}

# Prints the path of the heap guard (scripts/wine-heap-guard.c) for LD_PRELOAD, building it
# first when it is missing or older than its source. Concurrent callers each build their own
# copy and rename it into place.
wine_heap_guard() {
    local source=$wine_layout_scripts/wine-heap-guard.c dir library building
    dir=$(dirname "$wine_layout_scripts")/build/host
    library=$dir/wine-heap-guard.so
    if [ ! -f "$library" ] || [ "$source" -nt "$library" ]; then
        mkdir -p "$dir" || return 1
        building=$(mktemp "$dir/.wine-heap-guard.XXXXXX") || return 1
        if ! cc -O2 -Wall -Wextra -shared -fPIC -o "$building" "$source"; then
            rm -f "$building"
            echo "wine-layout: could not build $source" >&2
            return 1
        fi
        mv -f "$building" "$library"
    fi
    # LD_PRELOAD splits its list at spaces and colons.
    case $library in
        *[[:space:]:]*)
            echo "wine-layout: LD_PRELOAD cannot name $library (a space or colon in the path)" >&2
            return 1 ;;
    esac
    echo "$library"
}

# wine_heap_counts <log> [origin]: from the heap guard's log (TIRZEL_WINE_HEAP_LOG), prints how
# many Wine loader starts it began again, how many loader starts ran in all, and how many of
# those ran with the heap still in the way; only those of one origin (script, loader, windows)
# if one is named. Other programs that inherit the guard are not counted.
wine_heap_counts() {
    local loader
    loader=$(bash "$wine_layout_scripts/wine-find.sh" loader) || return 1
    [ -f "$1" ] || { echo "0 0 0"; return 0; }
    awk -v loader="$loader" -v origin="${2:-}" '
        { program = $0; for (i = 0; i < 4; i++) sub(/^[^ ]+ /, "", program) }
        program != loader || (origin != "" && $3 != origin) { next }
        $1 == "started-again" { again++; next }
        { ran++ }
        $1 == "in-the-way" { stuck++ }
        END { print again + 0, ran + 0, stuck + 0 }' "$1"
}
