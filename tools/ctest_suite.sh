#!/usr/bin/env bash
# Runs one end-to-end suite of a build tree through CTest:
#
#   tools/ctest_suite.sh TREE LABEL WORK [CTEST-ARGUMENTS...]
#
# runs the tree's cases labelled LABEL (further arguments go to ctest: -R
# REGEX runs the matching cases only). CTest does not show why a case was
# skipped; the suites' cases keep the reason in WORK/cases/<name>/skipped
# (tools/xtest.sh, skip), and the closing list of skipped cases gets it.
# The exit code is CTest's.
set -euo pipefail
[ $# -ge 3 ] || { echo "usage: ctest_suite.sh TREE LABEL WORK [CTEST-ARGUMENTS...]" >&2; exit 2; }
tree=$1 label=$2 work=$3
shift 3

with_skip_reasons() {
  local line name why
  while IFS= read -r line; do
    if [[ $line =~ ^[[:space:]]+[0-9]+\ -\ (.*)\ \(Skipped\)$ ]]; then
      name=${BASH_REMATCH[1]}
      why=$work/cases/${name//[^A-Za-z0-9]/_}/skipped
      [ -f "$why" ] && line="${line%)}: $(cat "$why"))"
    fi
    echo "$line"
  done
}

ctest --test-dir "$tree" -L "$label" --output-on-failure "$@" 2>&1 | with_skip_reasons
