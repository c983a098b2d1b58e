#!/usr/bin/env bash
# Builds the static libraries that the Windows (MinGW-w64) build links and Debian does not ship
# for MinGW: OpenSSL 3.0 and libcurl, from Debian's source packages. Everything lives in the
# dependency cache outside the clone:
#   $TIRZEL_DEPS_CACHE/src/{openssl,curl}   unpacked sources (scripts/fetch-debian-source.sh)
#   $TIRZEL_DEPS_CACHE/mingw64              install prefix: include/, lib/libssl.a, lib/libcurl.a ...
# A stamp naming the recipe and the source versions makes a repeated run a no-op.
set -euo pipefail
cd "$(dirname "$0")/.."

cache=${TIRZEL_DEPS_CACHE:-$HOME/.cache/tirzel-deps}
prefix=$cache/mingw64
jobs=$(nproc 2>/dev/null || echo 4)
triplet=x86_64-w64-mingw32

# Bump when a recipe below changes, so that cached builds are redone.
recipe=2

# Two runs on one machine (two clones) take turns instead of building into one prefix at once.
mkdir -p "$cache"
exec 9>"$cache/.mingw-deps.lock"
flock 9

bash scripts/fetch-debian-source.sh openssl
bash scripts/fetch-debian-source.sh curl
openssl_src=$(readlink -f "$cache/src/openssl")
curl_src=$(readlink -f "$cache/src/curl")

stamp_text="recipe $recipe; $(basename "$openssl_src"); $(basename "$curl_src")"
if [ -f "$prefix/.stamp" ] && [ "$(cat "$prefix/.stamp")" = "$stamp_text" ]; then
    echo "mingw deps: up to date in $prefix"
    exit 0
fi

work=$(mktemp -d "$cache/.build-mingw.XXXXXX")
trap 'rm -rf "$work"' EXIT
rm -rf "$prefix"
log=$work/log

# Builds one library quietly; on failure shows the end of its log.
quietly() {
    local what=$1; shift
    local start=$SECONDS
    if ! "$@" >"$log" 2>&1; then
        echo "mingw deps: building $what failed; end of its log:" >&2
        tail -n 40 "$log" >&2
        exit 1
    fi
    echo "mingw deps: $what built in $((SECONDS - start)) s"
}

# The program runs as administrator, so OpenSSL must not read anything that a user can plant.
# no-autoload-config: no openssl.cnf is read unless a caller asks for one (curl is built below
# so that it does not). The folders compiled in would otherwise name the cache of this build,
# a path that on Windows lies under the root of the current drive, where any user may create
# folders; they are set to OpenSSL's own defaults for 64-bit Windows instead, under "Program
# Files", which only administrators can write. Nothing is read from them: no configuration,
# no engines or modules (no-engine, no-dso, no-module), and curl never asks for the default
# certificate paths.
openssl_dirs=(
    OPENSSLDIR="C:/Program Files/Common Files/SSL"
    ENGINESDIR="C:/Program Files/OpenSSL/lib/engines-3"
    MODULESDIR="C:/Program Files/OpenSSL/lib/ossl-modules"
)

# The steps are chained with &&: `quietly` calls these in a condition, where set -e is off.
build_openssl() (
    mkdir -p "$work/openssl" && cd "$work/openssl" &&
    "$openssl_src/Configure" mingw64 no-shared no-tests no-engine no-dso no-module no-legacy \
        no-autoload-config --prefix="$prefix" --libdir=lib \
        CC=$triplet-gcc-posix AR=$triplet-ar RANLIB=$triplet-ranlib RC=$triplet-windres &&
    make -j"$jobs" "${openssl_dirs[@]}" build_libs &&
    make "${openssl_dirs[@]}" install_dev
)

# curl's own lib/Makefile.mk with its hand-written config-win32.h: about 15 s, against more than
# a minute for its CMake configure, for the same features (HTTP and HTTPS over OpenSSL, no
# compiled-in CA bundle or path). Its CPPFLAGS and CFLAGS must come from the environment, since
# the makefile appends to them. CURL_DISABLE_OPENSSL_AUTO_LOAD_CONFIG: curl would otherwise ask
# OpenSSL to load its configuration file at curl_global_init, whatever OpenSSL's own default.
build_curl() (
    cp -a "$curl_src" "$work/curl" && cd "$work/curl/lib" && mkdir -p $triplet &&
    CPPFLAGS="-DHTTP_ONLY -DCURL_DISABLE_LDAP -DCURL_DISABLE_OPENSSL_AUTO_LOAD_CONFIG" CFLAGS="-O2" \
        make -f Makefile.mk -j"$jobs" CC=$triplet-gcc-posix AR=$triplet-ar RC=$triplet-windres \
             TRIPLET=$triplet CFG=-ssl-ipv6 OPENSSL_PATH="$prefix" libcurl.a &&
    mkdir -p "$prefix/include/curl" "$prefix/lib" &&
    cp ../include/curl/*.h "$prefix/include/curl/" &&
    cp libcurl.a "$prefix/lib/"
)

quietly "OpenSSL ($(basename "$openssl_src"))" build_openssl
quietly "curl ($(basename "$curl_src"))" build_curl

echo "$stamp_text" >"$prefix/.stamp"
