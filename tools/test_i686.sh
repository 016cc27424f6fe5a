#!/usr/bin/env bash
# Same bits on 32-bit code: builds velmora-render for 32-bit x86 Linux
# (gcc -m32, static, cmake/linux-i686.cmake) and the native one, then runs
# the CTest cases labelled i686 (tests/i686), which run the 32-bit renderer
# under qemu-i386 and compare its frames with the native ones byte for byte.
#
#   tools/test_i686.sh [--build-root DIR]
#
# Installs what it needs the first time (as root): gcc-multilib,
# g++-multilib, Debian's i386 libpng and zlib, qemu-user. Trees:
# <build root>/linux-i686 and <build root>/native (default <repo>/build).
set -euo pipefail

script_tag=i686
# shellcheck source=lib/common.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
take_build_root test_i686.sh "$@"
logs=$build_root/linux-i686-logs
mkdir -p "$logs"

# shellcheck source=lib/debian_source.sh
. "$repo/tools/lib/debian_source.sh"
packages=(gcc-multilib g++-multilib libpng-dev:i386 zlib1g-dev:i386 qemu-user cmake make g++
          libpng-dev zlib1g-dev)
sources=()
add_i386_architecture
install_packages_and_sources "$logs"

start=$SECONDS
build_native_render "$logs"
say "building the 32-bit velmora-render (log: $logs/build.log)"
logged "$logs/configure.log" cmake -S "$repo" -B "$build_root/linux-i686" "${generator[@]}" \
  -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/linux-i686.cmake" -DCMAKE_BUILD_TYPE=Release \
  -DVELMORA_WERROR=ON -DVELMORA_BENCH=OFF \
  -DVELMORA_NATIVE_RENDER="$build_root/native/velmora-render"
logged "$logs/build.log" cmake --build "$build_root/linux-i686" -j 2 --target velmora-render
say "built in $((SECONDS - start)) s"
ctest --test-dir "$build_root/linux-i686" -L i686 --output-on-failure
