#!/usr/bin/env bash
# Builds and tests Tirzel. Prints ctest's summary of each run.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset linux -DTIRZEL_WARNINGS_AS_ERRORS=ON >/dev/null
cmake --build --preset linux
ctest --preset linux
