#!/usr/bin/env bash
# Runs every test. First the native build, with warnings as errors under
# AddressSanitizer and UndefinedBehaviorSanitizer; then velmora, the Linux
# program, end to end on virtual X displays (its Debian package under the
# xscreensaver daemon included); then the Windows builds (mingw-w64, i686
# and x86_64), tested end to end under Wine on a virtual X display of their
# own.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/tools/deps.sh"
cmake -S "$root" -B "$root/build/test" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELMORA_WERROR=ON -DVELMORA_SANITIZE=ON >/dev/null
cmake --build "$root/build/test" -j"$(nproc)"
(cd "$root/build/test" && ctest --output-on-failure -j"$(nproc)")
bash "$root/tools/fuzz.sh"
# The end-to-end suites all run even when one of them fails.
status=0
bash "$root/tools/linux_test.sh" --build-root "$root/build" || status=1
bash "$root/tools/windows/test.sh" --build-root "$root/build" || status=1
bash "$root/tools/web/test.sh" --build-root "$root/build" --render "$root/build/test/programs/velmora-render" ||
  status=1
# The files a user downloads build, twice, to the same bytes.
bash "$root/tools/release.sh" --check || status=1
exit "$status"
