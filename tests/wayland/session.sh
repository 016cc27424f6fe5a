#!/usr/bin/env bash
# The fixture "wayland" of the Wayland suite (tests/wayland/CMakeLists.txt):
#   session.sh SUITE_FILE start|stop
# start: a headless sway with two outputs, as the suite's user, whose
# variables go to <work>/session/session.sh; where it cannot run,
# <work>/session/usable says why and the cases skip with that reason.
# stop: ends it. Both always end with 0, so that the cases tell the story.
# shellcheck disable=SC1090,SC2154
set -uo pipefail
. "$1"
# shellcheck source=lib.sh
. "$repo/tests/wayland/lib.sh"
dir=$work/session

case ${2:-} in
  start)
    stop_sway "$dir"
    rm -rf "$dir"
    mkdir -p "$dir"
    why=
    if ! command -v sway >/dev/null; then
      why="sway is not installed (tools/linux_test.sh installs it)"
    elif ! start_sway "$dir"; then
      why=$sway_why
    fi
    echo "${why:-yes}" >"$dir/usable"
    if [ -z "$why" ]; then
      echo "wayland: sway $sway_pid on $wayland_display"
      outputs
    else
      echo "wayland: $why"
      stop_sway "$dir"
    fi
    ;;
  stop) stop_sway "$dir" ;;
  *) echo "usage: session.sh SUITE_FILE start|stop" >&2; exit 2 ;;
esac
exit 0
