#!/usr/bin/env bash
# The end-to-end suite of the Windows builds under Wine (the cases are in
# tests/wine/CMakeLists.txt):
#
#   tests/wine/run.sh [--build-root DIR] [CTEST-ARGUMENTS...]
#
# Runs CTest's "wine" cases in the x86_64 tree that tools/windows/build.sh
# built under the build root (default <repo>/build, or $VELMORA_BUILD_ROOT)
# through run_suite (tools/lib/suite.sh), which gives each skipped case's
# reason; further arguments go to ctest (-R REGEX runs the matching cases
# only). The exit code is CTest's.
set -euo pipefail
script_tag=windows
# shellcheck source=../../tools/lib/common.sh
. "$(dirname "${BASH_SOURCE[0]}")/../../tools/lib/common.sh"
# shellcheck source=../../tools/lib/suite.sh
. "$repo/tools/lib/suite.sh"
# The rest of the arguments are CTest's.
root_args=()
if [ "${1:-}" = --build-root ]; then
  root_args=("$1" "$2")
  shift 2
fi
take_build_root run.sh "${root_args[@]}"
tree=$build_root/windows-x86_64
[ -f "$tree/CTestTestfile.cmake" ] || die "no x86_64 build in $tree (tools/windows/build.sh)"
tree=$(cd "$tree" && pwd)
run_suite "$tree" wine "$tree/wine-tests" "$@"
