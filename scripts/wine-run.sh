#!/usr/bin/env bash
# Runs one Windows executable under 64-bit Wine: the cross build's CMAKE_CROSSCOMPILING_EMULATOR,
# and the one way every script and test starts a Wine program. Uses WINEPREFIX from the
# environment (scripts/test.sh makes a throwaway one), and WINEDEBUG if set, else none of
# Wine's messages; the exit code is the program's.
#
# Debian's Wine has no preloader, so its loader reserves the fixed ranges that Windows programs
# need (the shared user data at 0x7ffe0000 among them) only after the C library has placed its
# heap, which address randomization puts anywhere up to 1 GB above the loader. Now and then it
# lands on such a range and the start dies before the program runs ("failed to map the shared
# user data"). Without randomization, for this process and the Wine processes it starts, the
# heap follows the loader, clear of them, every time. Nothing system-wide changes. Where the
# system refuses that (a container's default seccomp profile), every Wine process of this start
# carries the heap guard instead, which starts a loader again, before it runs, whose heap is in
# the way (scripts/wine-heap-guard.c).
#
# Wine kills (SIGKILL) a process whose Unix side still runs half a second after its last Windows
# thread ended, and the exit code is lost. Mesa's shader cache keeps a thread that the Unix exit
# joins, and on a loaded machine that join alone can outlast the half second. No cache, no
# thread: the exit only runs the libraries' own clean-up. Nor does a test write a cache into the
# home folder.
set -euo pipefail
source "$(dirname "$0")/wine-layout.sh"
export WINEDEBUG=${WINEDEBUG--all}
export MESA_SHADER_CACHE_DISABLE=true
loader=$(bash "$wine_layout_scripts/wine-find.sh" loader)
if randomization_can_be_turned_off; then
    exec setarch "$(uname -m)" --addr-no-randomize "$loader" "$@"
fi
guard=$(wine_heap_guard) || { echo "wine-run: Wine cannot start without its heap guard" >&2; exit 127; }
export LD_PRELOAD=$guard${LD_PRELOAD:+:$LD_PRELOAD}
exec "$loader" "$@"
