#!/usr/bin/env bash
# The fixture "x11" of the X11 suite (tests/x11/CMakeLists.txt):
#   session.sh SUITE_FILE start   starts Xvfb (1024x768, 24 bits) and writes
#                                 its display to <work>/session.sh for the
#                                 cases to source (log in <work>/session/)
#   session.sh SUITE_FILE stop    ends it again
# shellcheck disable=SC1090,SC2154
set -euo pipefail
. "$1"
# shellcheck source=../../tools/lib/xtest.sh
. "$repo/tools/lib/xtest.sh"
session=$work/session.sh
logs=$work/session

start() {
  # A session left behind by an interrupted run goes first.
  [ -f "$session" ] && stop
  rm -rf "$logs"
  mkdir -p "$logs"
  start_xvfb "$logs/xvfb.log" -screen 0 1024x768x24 || exit 1
  printf 'export DISPLAY=%q\nmain_server=%q\n' "$DISPLAY" "$server_pid" >"$session"
  echo "display $DISPLAY"
}

stop() {
  [ -f "$session" ] || return 0
  . "$session"
  stop_x_server "$main_server" "$logs/xvfb.log"
  rm -f "$session"
}

case ${2:-} in
  start) start ;;
  stop) stop ;;
  *) echo "usage: session.sh SUITE_FILE start|stop" >&2; exit 2 ;;
esac
