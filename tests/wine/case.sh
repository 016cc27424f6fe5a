#!/usr/bin/env bash
# Runs one case of the Wine suite, as CTest starts it (tests/wine/CMakeLists.txt):
#   case.sh SUITE_FILE FUNCTION [ARG...]
# SUITE_FILE, written by CMake, tells where the programs are; the session of
# the fixture "wine" gives the display and the Wine prefix. FUNCTION is one of
# the case_* functions below, VELMORA_WINE_CASE the case's name. Exit code 0:
# passed; 1: failed, with the details printed; 77: skipped, with the reason
# printed and kept in <work>/cases/<name>/skipped for tools/ctest_suite.sh.
# repo, work and the programs' places come from the suite file.
# shellcheck disable=SC1090,SC2154
set -uo pipefail
. "$1"
here=$repo/tests/wine
# shellcheck source=../../tools/windows/xwine.sh
. "$repo/tools/windows/xwine.sh"
# shellcheck source=lib.sh
. "$here/lib.sh"
# shellcheck source=checks.sh
. "$here/checks.sh"
# shellcheck source=show.sh
. "$here/show.sh"
# shellcheck source=preview.sh
. "$here/preview.sh"
# shellcheck source=settings.sh
. "$here/settings.sh"
# shellcheck source=monitors.sh
. "$here/monitors.sh"
# shellcheck source=installer.sh
. "$here/installer.sh"

function=case_$2
shift 2
declare -F "$function" >/dev/null || { echo "case.sh: no case $function" >&2; exit 2; }
name=${VELMORA_WINE_CASE:-$function}
case_dir=$work/cases/${name//[^A-Za-z0-9]/_}
rm -rf "$case_dir"
mkdir -p "$case_dir"
trap stop_started EXIT
"$function" "$@"
fail "$function ended without a verdict"
