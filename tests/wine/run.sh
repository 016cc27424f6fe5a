#!/usr/bin/env bash
# The end-to-end suite of the Windows builds under Wine (the cases are in
# tests/wine/CMakeLists.txt):
#
#   tests/wine/run.sh [--build-root DIR] [CTEST-ARGUMENTS...]
#
# Runs CTest's "wine" cases in the x86_64 tree that tools/windows/build.sh
# built under the build root (default <repo>/build, or $VELMORA_BUILD_ROOT);
# further arguments go to ctest (-R REGEX runs the matching cases only). CTest
# does not show why a case was skipped, so its closing list of skipped cases
# gets each one's reason. The exit code is CTest's.
set -euo pipefail

# shellcheck source=../../tools/windows/common.sh
. "$(dirname "${BASH_SOURCE[0]}")/../../tools/windows/common.sh"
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

with_skip_reasons() {
  local line name why
  while IFS= read -r line; do
    if [[ $line =~ ^[[:space:]]+[0-9]+\ -\ (.*)\ \(Skipped\)$ ]]; then
      name=${BASH_REMATCH[1]}
      why=$tree/wine-tests/cases/${name//[^A-Za-z0-9]/_}/skipped
      [ -f "$why" ] && line="${line%)}: $(cat "$why"))"
    fi
    echo "$line"
  done
}

ctest --test-dir "$tree" -L wine --output-on-failure "$@" 2>&1 | with_skip_reasons
