#!/usr/bin/env bash
# Prints the path of a Wine program: `wine-find.sh loader` (the 64-bit loader, which only
# scripts/wine-run.sh starts) or `wine-find.sh server` (wineserver). Debian's wine64 package
# keeps its loader out of PATH, and the `wine` wrapper complains on every start when the 32-bit
# half is not installed.
set -euo pipefail
case ${1:-loader} in
    loader) candidates=("$(command -v wine64 || true)" /usr/lib/wine/wine64 "$(command -v wine || true)") ;;
    server) candidates=("$(command -v wineserver || true)" /usr/lib/wine/wineserver64 /usr/lib/wine/wineserver) ;;
    *) echo "usage: wine-find.sh loader|server" >&2; exit 2 ;;
esac
for candidate in "${candidates[@]}"; do
    if [ -n "$candidate" ] && [ -x "$candidate" ]; then
        echo "$candidate"
        exit 0
    fi
done
echo "wine-find: no Wine $1 found; run scripts/setup.sh" >&2
exit 1
