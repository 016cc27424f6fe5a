#!/usr/bin/env bash
# Runs one case of an end-to-end suite (X11, Wayland, Wine) as CTest starts
# it (cmake/EndToEnd.cmake):
#   e2e_case.sh SUITE_FILE FUNCTION [ARG...]
# SUITE_FILE, written by CMake, tells where the programs are (repo, work, ...)
# and which of the suite's files hold its cases (suite_sources, sourced after
# tools/lib/case.sh); FUNCTION is one of their case_* functions, VELMORA_CASE
# the case's name. Exit code 0: passed; 1: failed, with the details printed;
# 77: skipped, with the reason printed and kept in <work>/cases/<name>/skipped.
# shellcheck disable=SC1090,SC2154
set -uo pipefail
. "$1"
# shellcheck source=../tools/lib/case.sh
. "$repo/tools/lib/case.sh"
# shellcheck source=../tools/lib/suite.sh
. "$repo/tools/lib/suite.sh"
# What the case started goes when it ends, however it ends: first what the
# case put in at_end, then its programs, then what the suite's files put in
# suite_end (servers and compositors the programs ran on).
at_end=()
suite_end=()
for source in "${suite_sources[@]}"; do . "$repo/$source"; done

function=case_$2
shift 2
declare -F "$function" >/dev/null || { echo "e2e_case.sh: no case $function" >&2; exit 2; }
name=${VELMORA_CASE:-$function}
case_dir=$(case_dir_of "$work" "$name")
rm -rf "$case_dir"
mkdir -p "$case_dir"
# shellcheck disable=SC2317  # run by the trap
case_end() {
  local step
  for step in "${at_end[@]}"; do "$step"; done
  stop_started
  for step in "${suite_end[@]}"; do "$step"; done
}
trap case_end EXIT
# A timeout's TERM ends the case through case_end too.
trap 'exit 130' INT TERM
"$function" "$@"
fail "$function ended without a verdict"
