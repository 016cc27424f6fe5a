#!/usr/bin/env bash
# Runs every test. First the native build, with warnings as errors under
# AddressSanitizer and UndefinedBehaviorSanitizer, and the fuzz targets for
# their budget; then the end-to-end suites, each the CTest cases of its label
# in its build tree (run with `ctest -L <label>`): velmora, the Linux
# program, on virtual X displays ("x11", with its Debian package checked by
# lintian and run by xscreensaver, xsecurelock and MATE's screensaver); the
# Windows builds (mingw-w64, i686 and x86_64) under Wine ("wine"); the 32-bit
# x86 Linux renderer under qemu-i386 against the native one; the web page in
# headless Chromium; and last the release files, built twice.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/tools/deps.sh"
cmake -S "$root" -B "$root/build/test" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELMORA_WERROR=ON -DVELMORA_SANITIZE=ON >/dev/null
cmake --build "$root/build/test" -j"$(nproc)"
# The end-to-end cases of this tree (labels x11, hosts, wayland) run below,
# one at a time, once what they drive is installed: tools/linux_test.sh.
(cd "$root/build/test" && ctest --output-on-failure -j"$(nproc)" -LE '^(x11|hosts|wayland)$')
bash "$root/tools/fuzz.sh"
# The end-to-end suites all run even when one of them fails.
status=0
bash "$root/tools/linux_test.sh" --build-root "$root/build" || status=1
bash "$root/tools/windows/test.sh" --build-root "$root/build" || status=1
bash "$root/tools/test_i686.sh" --build-root "$root/build" || status=1
bash "$root/tools/web/test.sh" --build-root "$root/build" --render "$root/build/test/programs/velmora-render" ||
  status=1
# The files a user downloads build, twice, to the same bytes.
bash "$root/tools/release.sh" --check || status=1
exit "$status"
