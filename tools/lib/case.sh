# The case library of the end-to-end suites (X11, Wayland, Wine), whatever
# the display: a case's outcome, and the programs and waits of
# tools/lib/process.sh. Sourced by tests/e2e_case.sh, which runs one case as
# CTest starts it:
#   . tools/lib/case.sh
# shellcheck shell=bash disable=SC2034

# shellcheck source=process.sh
. "$(dirname "${BASH_SOURCE[0]}")/process.sh"

# --- a case's outcome: each one ends the case, as CTest reads exit codes -----

note() { echo "     $*"; }
pass() { echo "PASS${1:+ ($1)}"; exit 0; }
# fail DETAIL...: the details one a line below FAIL.
fail() {
  echo "FAIL"
  local line
  for line in "$@"; do echo "     $line"; done
  exit 1
}
# skip WHY: exit code 77, which the suites declare a skip
# (cmake/EndToEnd.cmake). CTest does not show a skipped case's output, so the
# reason is also kept in $case_dir/skipped for run_suite (tools/lib/suite.sh).
skip() {
  echo "SKIP: $1"
  [ -z "${case_dir:-}" ] || echo "$1" >"$case_dir/skipped"
  exit 77
}
# verdict FAILED [DETAIL...]: passes when FAILED is 0, else fails with the details.
verdict() {
  local failed=$1
  shift
  if [ "$failed" = 0 ]; then pass ""; else fail "$@"; fi
}

# A case that checks several things keeps going after the first flaw, so
# that its verdict names them all:
#   local failed=0 details=()
#   ... || flaw "what went wrong"
#   judge
# flaw DETAIL...: marks the caller's case failed and keeps the details.
flaw() { failed=1; details+=("$@"); }
# judge: the case's verdict from the caller's failed and details.
judge() { verdict "$failed" "${details[@]}"; }
