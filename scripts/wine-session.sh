# Sourced by scripts/test.sh and scripts/repeat-wine.sh: a throwaway Wine prefix, booted on the
# current DISPLAY, whose processes all start through scripts/wine-run.sh.
#
# Wine's background processes (wineserver, services, explorer) outlive a test executable; if the
# first of them is started by a test, it inherits ctest's output pipe and ctest waits for it for
# minutes. So the server runs persistently and the prefix is booted first, both detached from
# our output. The smoke test, the screenshots and the Wine tests with a prefix of their own boot
# theirs through wine_quietly too, so that a boot that fails says why.

wine_prefix=
wine_server=

start_wine_session() {
    local scripts
    scripts=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
    wine_server=$(bash "$scripts/wine-find.sh" server) || return 1
    wine_prefix=$(mktemp -d "${TMPDIR:-/tmp}/tirzel-wine.XXXXXX") || return 1
    export WINEPREFIX=$wine_prefix WINEDEBUG=-all
    # No Mono or Gecko: nothing of ours needs them, and their installers slow the boot down.
    export WINEDLLOVERRIDES="mscoree=;mshtml="
    wine_quietly "$wine_prefix/server.log" "$wine_server" -p || return 1
    wine_quietly "$wine_prefix/boot.log" bash "$scripts/wine-run.sh" wineboot
}

# wine_quietly <log> <command...>: runs a command detached from our output; if it fails, says so
# with what it printed.
wine_quietly() {
    local log=$1 code=0
    shift
    "$@" </dev/null >"$log" 2>&1 || code=$?
    [ "$code" -eq 0 ] && return 0
    echo "wine-session: \"$*\" failed (exit $code):" >&2
    sed 's/^/  /' "$log" >&2
    return "$code"
}

# Stops every process of the prefix, then removes it (about 700 MB); also after a failed or
# interrupted run.
end_wine_session() {
    [ -n "$wine_prefix" ] || return 0
    WINEPREFIX=$wine_prefix "$wine_server" -k >/dev/null 2>&1 || true
    WINEPREFIX=$wine_prefix timeout 30 "$wine_server" -w >/dev/null 2>&1 || true
    rm -rf "$wine_prefix"
    wine_prefix=
}
