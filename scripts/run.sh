#!/usr/bin/env bash
# Builds the Linux program (preset "linux") and starts it; arguments are passed on to it.
# The Linux build keeps its emulated registry in /var/tmp/tirzel-dev/registry-hklm.json and
# its data folder in /var/tmp/tirzel-dev/ProgramData/Tirzel unless ProgramData is set.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset linux >/dev/null
cmake --build --preset linux --target tirzel
exec build/linux/src/shell/tirzel "$@"
