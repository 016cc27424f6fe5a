#!/usr/bin/env bash
# Builds everything a user downloads, from clean build trees, into dist/:
#   Velmora-<version>-windows.zip  both .scr files (x64/, x86/), README.txt, LICENSE.txt
#   velmora_<version>_amd64.deb    the Linux program and xscreensaver hack
#   SHA256SUMS
# The same commit gives the same bytes: timestamps come from SOURCE_DATE_EPOCH
# (the commit's time unless set), file order is fixed, and nothing records the
# build's time or place.
#
#   tools/release.sh [--check]
# --check builds everything a second time, in other trees, and fails unless
# every file is byte for byte the same.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
check=no
case ${1:-} in
  --check) check=yes ;;
  '') ;;
  *) echo "release.sh: unknown argument $1" >&2; exit 2 ;;
esac

version=$(sed -n 's/^project(Velmora VERSION \([0-9.]*\) .*/\1/p' "$root/CMakeLists.txt")
[ -n "$version" ] || { echo "release.sh: no version in CMakeLists.txt" >&2; exit 1; }
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 315532800)}
export SOURCE_DATE_EPOCH

say() { echo "release: $*"; }

bash "$root/tools/deps.sh" python3
bash "$root/tools/windows/setup.sh" --build-root "$root/build" >/dev/null

# build_all WORK DIST: clean trees under WORK, the files in DIST.
build_all() {
  local work=$1 dist=$2 arch folder
  rm -rf "$work" "$dist"
  mkdir -p "$work" "$dist"
  local stage=$work/zip/Velmora-$version-windows
  mkdir -p "$stage"
  for arch in x86_64 i686; do
    folder=x64; [ "$arch" = i686 ] && folder=x86
    say "Velmora.scr for $arch"
    cmake -S "$root" -B "$work/windows-$arch" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-$arch.cmake" \
      -DVELMORA_WINDOWS_DEPS="$root/build/windows-deps/$arch-w64-mingw32" \
      -DVELMORA_TESTS=OFF -DVELMORA_BENCH=OFF -DVELMORA_WERROR=ON >"$work/windows-$arch.log"
    cmake --build "$work/windows-$arch" --target Velmora -j"$(nproc)" >>"$work/windows-$arch.log"
    mkdir -p "$stage/$folder"
    cp "$work/windows-$arch/Velmora.scr" "$stage/$folder/Velmora.scr"
  done
  # Plain text for Windows: CRLF line ends.
  sed "s/@VERSION@/$version/; s/\$/\r/" "$root/tools/release/README-windows.txt" >"$stage/README.txt"
  sed 's/$/\r/' "$root/LICENSE" >"$stage/LICENSE.txt"
  python3 "$root/tools/release/make_zip.py" "$work/zip" "$dist/Velmora-$version-windows.zip"

  say "the Debian package"
  local deb
  deb=$(bash "$root/tools/linux_package.sh" --build-root "$work/linux" | tail -n 1)
  cp "$deb" "$dist/"

  (cd "$dist" && sha256sum -- * >SHA256SUMS)
}

build_all "$root/build/release-work" "$root/dist"
say "dist/:"
(cd "$root/dist" && ls -l && cat SHA256SUMS)

if [ "$check" = yes ]; then
  say "building again to check that the bytes repeat"
  build_all "$root/build/release-check" "$root/build/release-check-dist"
  if diff -r "$root/dist" "$root/build/release-check-dist" >/dev/null; then
    say "reproducible: a second build gave the same bytes for every file"
  else
    echo "release: FAILED: a second build gave other bytes:" >&2
    diff "$root/dist/SHA256SUMS" "$root/build/release-check-dist/SHA256SUMS" >&2 || true
    exit 1
  fi
fi
