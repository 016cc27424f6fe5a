#!/usr/bin/env bash
# Runs one case of the Wayland suite, as CTest starts it (tests/wayland/CMakeLists.txt):
#   case.sh SUITE_FILE FUNCTION [ARG...]
# FUNCTION is one of the case_* functions of tests/wayland/cases.sh,
# VELMORA_WAYLAND_CASE the case's name. Exit code 0: passed; 1: failed, with
# the details printed; 77: skipped, with the reason printed and kept in
# <work>/cases/<name>/skipped for tests/wayland/run.sh.
# shellcheck disable=SC1090,SC2154
set -uo pipefail
. "$1"
# shellcheck source=lib.sh
. "$repo/tests/wayland/lib.sh"
# shellcheck source=cases.sh
. "$repo/tests/wayland/cases.sh"

function=case_$2
shift 2
declare -F "$function" >/dev/null || { echo "case.sh: no case $function" >&2; exit 2; }
name=${VELMORA_WAYLAND_CASE:-$function}
case_dir=$work/cases/${name//[^A-Za-z0-9]/_}
rm -rf "$case_dir"
mkdir -p "$case_dir"
trap stop_started EXIT
"$function" "$@"
fail "$function ended without a verdict"
