#!/usr/bin/env bash
# Runs every test. First the native build, with warnings as errors under
# AddressSanitizer and UndefinedBehaviorSanitizer; then the Windows builds
# (mingw-w64, i686 and x86_64), tested end to end under Wine on a virtual X
# display of their own; then the 32-bit x86 Linux renderer under qemu-i386
# against the native one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/tools/deps.sh"
cmake -S "$root" -B "$root/build/test" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELMORA_WERROR=ON -DVELMORA_SANITIZE=ON >/dev/null
cmake --build "$root/build/test" -j"$(nproc)"
(cd "$root/build/test" && ctest --output-on-failure -j"$(nproc)")
bash "$root/tools/windows/test.sh" --build-root "$root/build"
bash "$root/tools/test_i686.sh" --build-root "$root/build"
