#!/usr/bin/env bash
# The whole Windows check from a clean clone: install the toolchains and Wine
# (as root; skipped when already there), cross-build, then run the Wine
# end-to-end suite (CTest, tests/wine/run.sh) on its own virtual display.
#
#   tools/windows/test.sh [--build-root DIR]
#
# Ends with CTest's summary ("100% tests passed, 0 tests failed out of N")
# and its list of skipped cases, each with its reason; the exit code is
# non-zero when setup or the build fails or any case fails.
set -euo pipefail

script_tag=windows
# shellcheck source=../lib/common.sh
. "$(dirname "${BASH_SOURCE[0]}")/../lib/common.sh"
take_build_root test.sh "$@"

step setup "$repo/tools/windows/setup.sh" --build-root "$build_root"
step build "$repo/tools/windows/build.sh" --build-root "$build_root"
exec "$repo/tests/wine/run.sh" --build-root "$build_root"
