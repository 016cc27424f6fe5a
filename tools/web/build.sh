#!/usr/bin/env bash
# Builds Velmora's web page: the battle compiled to WebAssembly with Debian's
# emscripten, twice (with 128-bit SIMD, and plain for browsers without it),
# and the page around it.
#
#   tools/web/build.sh [--build-root DIR]
#
# Installs what it needs (as root; skipped when already there). zlib and
# libpng come from Debian's own source packages (the revisions of the native
# zlib1g-dev and libpng-dev), built once for WebAssembly into a cache in the
# build tree. Under the build root (default <repo>/build, or
# $VELMORA_BUILD_ROOT):
#   web/site/   the page: index.html, page.js, velmora-web.js, velmora-web.wasm,
#               velmora-web-simd.js, velmora-web-simd.wasm
#   web/deps/   the library cache (wasm/), their sources (src/) and logs/
#   web-simd/   the build tree of the SIMD program
set -euo pipefail

script_tag=web-build
# shellcheck source=../lib/common.sh
. "$(dirname "${BASH_SOURCE[0]}")/../lib/common.sh"
take_build_root build.sh "$@"

zlib_upstream=1.2.13.dfsg
png_upstream=1.6.39
web=$build_root/web
deps=$web/deps
logs=$deps/logs
prefix=$deps/wasm
jobs=${VELMORA_JOBS:-2}

# shellcheck source=../lib/debian_source.sh
. "$repo/tools/lib/debian_source.sh"
packages=(emscripten cmake make dpkg-dev zlib1g-dev libpng-dev)
sources=("zlib $zlib_upstream zlib1g-dev $deps/src/zlib"
         "libpng1.6 $png_upstream libpng-dev $deps/src/libpng")
install_options=(--no-install-recommends)
install_packages_and_sources "$logs"

# The node that runs emscripten's tools may not be Debian's; Debian's
# emscripten finds its JavaScript modules (acorn) there.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
export CFLAGS="-O3 -ffp-contract=off"

# build_cached NAME LIBRARY STEP: unless the cache holds LIBRARY built from
# the unpacked source (source_tree, source_version), runs STEP in the empty
# work folder `work`.
build_cached() {
  local name=$1 library=$2 step=$3
  local stamp=$prefix/.velmora-$name-$source_version
  if [ -f "$stamp" ] && [ -f "$prefix/lib/$library" ]; then
    say "$name $source_version for WebAssembly already built"
    return
  fi
  say "building $name $source_version for WebAssembly (log: $logs/$name.log)"
  work=$deps/work-$name
  rm -rf "$work"
  "$step"
  [ -f "$prefix/lib/$library" ] || die "$library was not built"
  rm -rf "$work"
  touch "$stamp"
}

build_zlib() {
  # A new zlib starts the cache afresh: libpng is built against it.
  rm -rf "$prefix"
  cp -a "$source_tree" "$work"
  # zlib's own configure: its CMake build wants a Windows resource file that
  # Debian's source leaves out.
  (cd "$work" &&
   logged "$logs/zlib.log" emconfigure ./configure --static --prefix="$prefix" &&
   logged "$logs/zlib-make.log" emmake make -j "$jobs" libz.a install)
}

build_libpng() {
  logged "$logs/libpng.log" emcmake cmake -S "$source_tree" -B "$work" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DPNG_SHARED=OFF -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DPNG_HARDWARE_OPTIMIZATIONS=OFF \
    -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include"
  logged "$logs/libpng-make.log" cmake --build "$work" -j "$jobs" --target install
}

unpack_source "${sources[0]}" "$logs"
build_cached zlib libz.a build_zlib
unpack_source "${sources[1]}" "$logs"
build_cached libpng libpng16.a build_libpng

# configure TREE LOG [OPTION...]: a build tree of the page's program.
configure() {
  local tree=$1 log=$2
  shift 2
  logged "$log" emcmake cmake -S "$repo" -B "$tree" \
    -DCMAKE_BUILD_TYPE=Release -DVELMORA_WERROR=ON -DVELMORA_TESTS=OFF -DVELMORA_BENCH=OFF \
    -DPNG_LIBRARY="$prefix/lib/libpng16.a" -DPNG_PNG_INCLUDE_DIR="$prefix/include" \
    -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include" "$@"
}

start=$SECONDS
site=$web/site
say "building the page (log: $logs/velmora.log)"
configure "$web" "$logs/velmora-configure.log" -DVELMORA_WEB_SIMD=OFF
logged "$logs/velmora.log" cmake --build "$web" -j "$jobs" --target velmora-web-site
say "building its SIMD program (log: $logs/velmora-simd.log)"
simd_tree=$build_root/web-simd
configure "$simd_tree" "$logs/velmora-simd-configure.log" -DVELMORA_WEB_SIMD=ON
logged "$logs/velmora-simd.log" cmake --build "$simd_tree" -j "$jobs" --target velmora-web
cp "$simd_tree/site/velmora-web-simd.js" "$simd_tree/site/velmora-web-simd.wasm" "$site/"
for file in index.html page.js velmora-web.js velmora-web.wasm velmora-web-simd.js velmora-web-simd.wasm; do
  [ -s "$site/$file" ] || die "$site/$file was not built"
done
say "built in $((SECONDS - start)) s: $site (velmora-web.wasm $(stat -c %s "$site/velmora-web.wasm") bytes," \
    "velmora-web-simd.wasm $(stat -c %s "$site/velmora-web-simd.wasm") bytes)"
