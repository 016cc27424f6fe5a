#!/usr/bin/env bash
# Cross-builds Velmora for 32- and 64-bit Windows with mingw-w64, and the
# native headless renderer that the Windows output is compared with.
#
#   tools/windows/build.sh [--build-root DIR] [--arch i686|x86_64|all] [--no-native]
#
# Needs tools/windows/setup.sh to have run (toolchains and the libpng cache).
# Outputs, under the build root (default <repo>/build, or $VELMORA_BUILD_ROOT):
#   windows-<arch>/Velmora.scr         the saver
#   windows-<arch>/velmora-render.exe  the portable headless renderer
#   windows-<arch>/velmora-d3d9-frames.exe  the battle's frames read back from Direct3D 9
#   windows-<arch>/preview_host.exe    the Win32 host the Wine suite drives it with
#   native/velmora-render              the same renderer for this machine
# and every other Windows program of the project. Every Windows executable is
# checked to import system DLLs only. The x86_64 tree holds the Wine suite
# (tests/wine/run.sh runs it); it is told where the i686 tree and the native
# renderer are.
set -euo pipefail

script_tag=build
# shellcheck source=../lib/common.sh
. "$(dirname "${BASH_SOURCE[0]}")/../lib/common.sh"
arches=(i686 x86_64)
native=yes
args=()
while [ $# -gt 0 ]; do
  case $1 in
    --arch) [ "$2" = all ] || arches=("$2"); shift 2 ;;
    --no-native) native=no; shift ;;
    --build-root) args+=("$1" "$2"); shift 2 ;;
    *) args+=("$1"); shift ;;
  esac
done
take_build_root build.sh "${args[@]}"
logs=$build_root/windows-logs
mkdir -p "$logs"
jobs=${VELMORA_JOBS:-2}

# DLLs that every Windows installation has; anything else (the mingw runtime,
# libstdc++, libpng, zlib) must be linked in statically.
system_dlls='^(kernel32|user32|gdi32|msvcrt|advapi32|shell32|comctl32|comdlg32|ole32|oleaut32|uxtheme|dwmapi|shlwapi|imm32|winmm|version|ws2_32|api-ms-win-[a-z0-9-]+)\.dll$'

check_imports() {
  local exe=$1 triple=$2 dll bad=()
  while read -r dll; do
    echo "$dll" | tr 'A-Z' 'a-z' | grep -Eq "$system_dlls" || bad+=("$dll")
  done < <("$triple-objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
  [ ${#bad[@]} -eq 0 ] || die "$exe imports non-system DLLs: ${bad[*]}"
  say "$(basename "$exe"): imports $("$triple-objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr '\n' ' ')"
}

for arch in "${arches[@]}"; do
  case $arch in
    i686|x86_64) ;;
    *) die "unknown arch $arch" ;;
  esac
  triple=$arch-w64-mingw32
  deps=$build_root/windows-deps/$triple
  out=$build_root/windows-$arch
  command -v "$triple-g++-posix" >/dev/null || die "$triple-g++-posix not found; run tools/windows/setup.sh"
  [ -f "$deps/lib/libpng16.a" ] || die "no libpng for $triple in $deps; run tools/windows/setup.sh"
  # A tree configured with another compiler (the win32 thread model) keeps it
  # in its cache; start that tree afresh.
  if [ -f "$out/CMakeCache.txt" ] &&
     ! grep -qs 'set(CMAKE_CXX_COMPILER ".*-posix")' "$out"/CMakeFiles/*/CMakeCXXCompiler.cmake; then
    say "$out was configured with another compiler; starting it afresh"
    rm -rf "$out"
  fi

  # The x86_64 tree's Wine suite runs the i686 programs too, and compares
  # with the native renderer.
  suite=()
  if [ "$arch" = x86_64 ]; then
    suite=(-DVELMORA_WINE_I686_DIR="$build_root/windows-i686"
           -DVELMORA_NATIVE_RENDER="$build_root/native/velmora-render")
  fi
  start=$SECONDS
  say "configuring $arch (log: $logs/configure-$arch.log)"
  logged "$logs/configure-$arch.log" cmake -S "$repo" -B "$out" "${generator[@]}" \
    -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-$arch.cmake" \
    -DVELMORA_WINDOWS_DEPS="$deps" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_RUNTIME_OUTPUT_DIRECTORY="$out" \
    "${suite[@]}" -DVELMORA_WERROR=ON

  say "building $arch (log: $logs/build-$arch.log)"
  logged "$logs/build-$arch.log" cmake --build "$out" -j "$jobs"

  for exe in "$out"/*.exe "$out"/*.scr; do
    [ -f "$exe" ] && check_imports "$exe" "$triple"
  done
  say "$arch done in $((SECONDS - start)) s"
done

if [ "$native" = yes ]; then
  start=$SECONDS
  build_native_render "$logs"
  say "native done in $((SECONDS - start)) s"
fi
