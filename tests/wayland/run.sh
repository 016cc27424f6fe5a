#!/usr/bin/env bash
# velmora's end-to-end suite on Wayland (the cases are in tests/wayland/CMakeLists.txt):
#
#   tests/wayland/run.sh [--build-root DIR] [CTEST-ARGUMENTS...]
#
# Runs CTest's "wayland" cases in the sanitized test tree (BUILD_ROOT/test,
# default <repo>/build, or $VELMORA_BUILD_ROOT) through run_suite
# (tools/lib/suite.sh), which gives each skipped case's reason; further
# arguments go to ctest (-R REGEX runs the matching cases only). The exit
# code is CTest's.
set -euo pipefail
script_tag=wayland
# shellcheck source=../../tools/lib/common.sh
. "$(dirname "${BASH_SOURCE[0]}")/../../tools/lib/common.sh"
# shellcheck source=../../tools/lib/suite.sh
. "$repo/tools/lib/suite.sh"
root_args=()
if [ "${1:-}" = --build-root ]; then
  root_args=("$1" "$2")
  shift 2
fi
take_build_root run.sh "${root_args[@]}"
tree=$build_root/test
[ -f "$tree/CTestTestfile.cmake" ] || die "no test build in $tree (tools/linux_test.sh)"
run_suite "$tree" wayland "$tree/wayland-tests" "$@"
