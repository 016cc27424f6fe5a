#!/usr/bin/env bash
# Builds velmora's Debian package from an optimised build:
#   bash tools/linux_package.sh [--build-root DIR]
# writes BUILD_ROOT/deb/velmora_<version>_<arch>.deb (default build root:
# <repo>/build) and prints its path last; the program's debug information,
# stripped from the packaged program, is in BUILD_ROOT/deb/debug/velmora.debug.
# Install it with
#   sudo apt install ./build/deb/velmora_<version>_<arch>.deb
# The compiler and linker flags are Debian's (dpkg-buildflags, every hardening
# feature: PIE, relro, bindnow, fortify, stack protector); times in the
# package come from SOURCE_DATE_EPOCH, the commit's time unless set.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=lib/common.sh
. "$root/tools/lib/common.sh"
take_build_root linux_package.sh "$@"
bash "$root/tools/deps.sh"
build=$build_root/deb
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 315532800)}
export SOURCE_DATE_EPOCH

# Run in the source folder, dpkg-buildflags maps that folder's name out of
# the debug information; the build tree is mapped the same way, last so that
# it wins when it lies inside the source folder. Neither name then reaches
# the debug file, whose checksum the packaged program carries.
flags() { (cd "$root" && DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"); }
cppflags=$(flags CPPFLAGS)
build_map="-ffile-prefix-map=$build=build"
CFLAGS="$(flags CFLAGS) $cppflags $build_map"
CXXFLAGS="$(flags CXXFLAGS) $cppflags $build_map"
LDFLAGS=$(flags LDFLAGS)
export CFLAGS CXXFLAGS LDFLAGS

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVELMORA_WERROR=ON \
  -DVELMORA_TESTS=OFF -DVELMORA_BENCH=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=ON >/dev/null
cmake --build "$build" --target velmora -j"$(nproc)" >/dev/null
rm -f "$build"/velmora_*.deb
# CPack makes the package's folders with the umask: 022 makes them 755, as a
# package's folders must be, whatever the caller's umask.
(umask 022 && cd "$build" && cpack -G DEB >"$build/cpack.log" 2>&1) ||
  { cat "$build/cpack.log" >&2; exit 1; }
ls "$build"/velmora_*_*.deb
