#!/usr/bin/env bash
# Installs everything Tirzel's two builds and their tests need, from Debian's archive only.
# Idempotent and non-interactive; run as root or with sudo available.
set -euo pipefail
cd "$(dirname "$0")/.."

as_root=()
if [ "$(id -u)" -ne 0 ]; then as_root=(sudo); fi

packages=(
    # Linux build and tests
    cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev
    libcurl4-openssl-dev libssl-dev openssl ca-certificates python3
    libglfw3-dev libgl-dev libgl1-mesa-dri unicode-data fonts-dejavu-core
    libfontconfig-dev fonts-wqy-microhei
    # Windows build: MinGW-w64 with POSIX threads, and Wine to run its tests
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
    mingw-w64-tools wine wine64
    # sources of Debian packages built for the Windows build (dpkg-dev for apt-get source)
    dpkg-dev xz-utils
    # windows on a virtual display, for smoke tests and screenshots
    xvfb xauth xdotool x11-apps x11-utils imagemagick
    # fuzzing: clang and its libFuzzer runtime
    clang libclang-rt-14-dev
)

start=$SECONDS
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    "${as_root[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends \
        "${missing[@]}" >/dev/null
fi
echo "setup: all packages present ($((SECONDS - start)) s)"

# Sources and libraries that Debian does not package for our builds, built into the dependency
# cache outside the clone ($TIRZEL_DEPS_CACHE, default $HOME/.cache/tirzel-deps); cached, so a
# second run costs nothing.
start=$SECONDS
bash scripts/fetch-debian-source.sh imgui
echo "setup: Dear ImGui sources present ($((SECONDS - start)) s)"
start=$SECONDS
bash scripts/build-mingw-deps.sh
echo "setup: MinGW OpenSSL and libcurl present ($((SECONDS - start)) s)"
