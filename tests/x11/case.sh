#!/usr/bin/env bash
# Runs one case of the X11 suite, as CTest starts it (tests/x11/CMakeLists.txt):
#   case.sh SUITE_FILE FUNCTION [ARG...]
# SUITE_FILE, written by CMake, tells where the programs are; the session of
# the fixture "x11" gives the display. FUNCTION is one of the case_*
# functions of tests/x11/cases.sh, VELMORA_X11_CASE the case's name. Exit
# code 0: passed; 1: failed, with the details printed; 77: skipped, with the
# reason printed and kept in <work>/cases/<name>/skipped.
# shellcheck disable=SC1090,SC2154
set -uo pipefail
. "$1"
# shellcheck source=../../tools/xtest.sh
. "$repo/tools/xtest.sh"
# shellcheck source=lib.sh
. "$repo/tests/x11/lib.sh"
# shellcheck source=cases.sh
. "$repo/tests/x11/cases.sh"

function=case_$2
shift 2
declare -F "$function" >/dev/null || { echo "case.sh: no case $function" >&2; exit 2; }
name=${VELMORA_X11_CASE:-$function}
case_dir=$work/cases/${name//[^A-Za-z0-9]/_}
rm -rf "$case_dir"
mkdir -p "$case_dir"
# What the case started goes when it ends, however it ends: its programs, its
# own X servers, and what it put in at_end.
at_end=()
# shellcheck disable=SC2317  # run by the trap
case_end() {
  local step
  for step in "${at_end[@]}"; do "$step"; done
  stop_started
  stop_own_servers
}
trap case_end EXIT
"$function" "$@"
fail "$function ended without a verdict"
