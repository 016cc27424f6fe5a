#!/usr/bin/env bash
# Builds velmora's Debian package from an optimised build:
#   bash tools/linux_package.sh [--build-root DIR]
# writes BUILD_ROOT/deb/velmora_<version>_<arch>.deb (default build root:
# <repo>/build) and prints its path last. Install it with
#   sudo apt install ./build/deb/velmora_<version>_<arch>.deb
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=common.sh
. "$root/tools/common.sh"
take_build_root linux_package.sh "$@"
bash "$root/tools/deps.sh"
build=$build_root/deb
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVELMORA_WERROR=ON \
  -DVELMORA_TESTS=OFF -DVELMORA_BENCH=OFF >/dev/null
cmake --build "$build" --target velmora -j"$(nproc)" >/dev/null
rm -f "$build"/velmora_*.deb
# CPack makes the package's folders with the umask: 022 makes them 755, as a
# package's folders must be, whatever the caller's umask.
(umask 022 && cd "$build" && cpack -G DEB >"$build/cpack.log" 2>&1) ||
  { cat "$build/cpack.log" >&2; exit 1; }
ls "$build"/velmora_*_*.deb
