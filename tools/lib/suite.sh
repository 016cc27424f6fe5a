# The one runner of the end-to-end suites (X11, Wayland, Wine, web), sourced
# by their entry scripts:
#   . tools/lib/suite.sh
#   run_suite TREE LABEL WORK [CTEST-ARGUMENTS...]
# runs the CTest cases labelled LABEL in the build tree TREE (further
# arguments go to ctest: -R REGEX runs the matching cases only). CTest does
# not show why a case was skipped; the cases keep the reason in
# WORK/cases/<name>/skipped (skip, tools/lib/case.sh), and the closing list of
# skipped cases gets it. Returns CTest's exit code.
# shellcheck shell=bash

# case_dir_of WORK NAME: the folder of the case NAME's files.
case_dir_of() { echo "$1/cases/${2//[^A-Za-z0-9]/_}"; }

run_suite() {
  local tree=$1 label=$2 work=$3
  shift 3
  [ -f "$tree/CTestTestfile.cmake" ] || { echo "run_suite: no CTest tree in $tree" >&2; return 1; }
  # -L takes a regular expression: the label alone, not those containing it.
  ctest --test-dir "$tree" -L "^$label\$" --output-on-failure "$@" 2>&1 | with_skip_reasons "$work"
  return "${PIPESTATUS[0]}"
}

with_skip_reasons() {
  local work=$1 line why
  while IFS= read -r line; do
    if [[ $line =~ ^[[:space:]]+[0-9]+\ -\ (.*)\ \(Skipped\)$ ]]; then
      why=$(case_dir_of "$work" "${BASH_REMATCH[1]}")/skipped
      [ -f "$why" ] && line="${line%)}: $(cat "$why"))"
    fi
    echo "$line"
  done
}
