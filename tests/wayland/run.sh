#!/usr/bin/env bash
# velmora's end-to-end suite on Wayland (the cases are in tests/wayland/CMakeLists.txt):
#
#   tests/wayland/run.sh [--build-root DIR] [CTEST-ARGUMENTS...]
#
# Runs CTest's "wayland" cases in the sanitized test tree (BUILD_ROOT/test,
# default <repo>/build); further arguments go to ctest (-R REGEX runs the
# matching cases only). CTest does not show why a case was skipped, so its
# closing list of skipped cases gets each one's reason. The exit code is
# CTest's.
set -euo pipefail
build_root=${VELMORA_BUILD_ROOT:-$(cd "$(dirname "$0")/../.." && pwd)/build}
if [ "${1:-}" = --build-root ]; then
  build_root=$2
  shift 2
fi
tree=$build_root/test
[ -f "$tree/CTestTestfile.cmake" ] || { echo "run.sh: no test build in $tree" >&2; exit 1; }
tree=$(cd "$tree" && pwd)

with_skip_reasons() {
  local line name why
  while IFS= read -r line; do
    if [[ $line =~ ^[[:space:]]+[0-9]+\ -\ (.*)\ \(Skipped\)$ ]]; then
      name=${BASH_REMATCH[1]}
      why=$tree/wayland-tests/cases/${name//[^A-Za-z0-9]/_}/skipped
      [ -f "$why" ] && line="${line%)}: $(cat "$why"))"
    fi
    echo "$line"
  done
}

ctest --test-dir "$tree" -L wayland --output-on-failure "$@" 2>&1 | with_skip_reasons
