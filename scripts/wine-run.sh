#!/usr/bin/env bash
# Runs one Windows executable under 64-bit Wine: the cross build's CMAKE_CROSSCOMPILING_EMULATOR.
# Uses WINEPREFIX from the environment (scripts/test.sh makes a throwaway one); the exit code is
# the program's.
set -euo pipefail
export WINEDEBUG=-all
exec "$(bash "$(dirname "$0")/wine-find.sh" loader)" "$@"
