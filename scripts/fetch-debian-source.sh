#!/usr/bin/env bash
# Fetches and unpacks one Debian source package into the dependency cache (outside the clone):
#   $TIRZEL_DEPS_CACHE/src/NAME -> NAME-VERSION/   (default cache: $HOME/.cache/tirzel-deps)
# The deb-src entry mirrors the machine's own apt source, so no address is named here.
set -euo pipefail
name=$1
cache=${TIRZEL_DEPS_CACHE:-$HOME/.cache/tirzel-deps}
mkdir -p "$cache/src"

if [ -e "$cache/src/$name/.unpacked" ]; then exit 0; fi

as_root=()
if [ "$(id -u)" -ne 0 ]; then as_root=(sudo); fi

ensure_deb_src() {
    if grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ || grep -qs '^deb-src' /etc/apt/sources.list; then
        return
    fi
    local src=/etc/apt/sources.list.d/debian.sources
    if [ -f "$src" ]; then
        sed -e 's/^Types: deb$/Types: deb-src/' "$src" | "${as_root[@]}" tee /etc/apt/sources.list.d/tirzel-deb-src.sources >/dev/null
    elif [ -f /etc/apt/sources.list ]; then
        grep '^deb ' /etc/apt/sources.list | sed -e 's/^deb /deb-src /' | "${as_root[@]}" tee /etc/apt/sources.list.d/tirzel-deb-src.list >/dev/null
    fi
    "${as_root[@]}" apt-get update -qq
}

# Every version of the source package the apt lists know, newest first.
known_versions() {
    apt-cache showsrc "$name" 2>/dev/null |
        awk -v n="$name" '/^Package: /{p=($2==n)} p && /^Version: /{print $2}' | sort -urV
}

# A mirror can list a version whose .dsc it no longer serves (a security update replaced it),
# so an older version that the lists still name is the fallback.
download_into() {
    local dir=$1 version
    (cd "$dir" && apt-get source -qq --download-only "$name" >/dev/null 2>&1) && return 0
    for version in $(known_versions); do
        rm -f "$dir"/*
        (cd "$dir" && apt-get source -qq --download-only "$name=$version" >/dev/null 2>&1) && return 0
    done
    return 1
}

ensure_deb_src
work=$(mktemp -d "$cache/src/.fetch-$name.XXXXXX")
trap 'rm -rf "$work"' EXIT
if ! download_into "$work"; then
    "${as_root[@]}" apt-get update -qq
    download_into "$work" || { echo "fetch-debian-source: no source of $name could be downloaded" >&2; exit 1; }
fi
dsc=$(ls "$work"/*.dsc | head -n1)
(cd "$work" && dpkg-source --no-check -q -x "$(basename "$dsc")" unpacked >/dev/null)
version=$(sed -n 's/^Version: //p' "$dsc" | head -n1)
rm -rf "$cache/src/$name-$version"
mv "$work/unpacked" "$cache/src/$name-$version"
ln -sfn "$name-$version" "$cache/src/$name"
touch "$cache/src/$name/.unpacked"
echo "fetched $name $version into $cache/src/$name"
