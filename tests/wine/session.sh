#!/usr/bin/env bash
# The fixture of the Wine suite (tests/wine/CMakeLists.txt):
#   session.sh SUITE_FILE start   starts Xvfb and one wineserver for the build
#                                 tree's prefix, finds out which architectures
#                                 run here, and writes it all to
#                                 <work>/session.sh for the cases to source
#                                 (logs in <work>/session/)
#   session.sh SUITE_FILE stop    ends them again
# repo, work and the programs' places come from the suite file.
# shellcheck disable=SC1090,SC2154
set -euo pipefail
. "$1"
# shellcheck source=../../tools/windows/xwine.sh
. "$repo/tools/windows/xwine.sh"
session=$work/session.sh
logs=$work/session

# probe ARCH: "yes" when ARCH's host program runs under Wine, else why not:
# 32-bit programs need a kernel that runs 32-bit x86 code and the 32-bit Wine.
probe() {
  local arch=$1 tree loader rc=0
  if [ "$arch" = i686 ]; then tree=$tree_i686 loader=$wine32_loader
  else tree=$tree_x86_64 loader=$wine64_loader; fi
  local host=$tree/preview_host.exe log=$logs/probe-$arch.log
  if [ ! -f "$host" ]; then
    echo "no preview_host.exe for $arch (tools/windows/build.sh)"
    return
  fi
  timeout -k 2 30 "$loader" "$host" find __velmora_probe__ </dev/null >"$log" 2>&1 || true
  if grep -q '^not-found' "$log"; then
    echo yes
    return
  fi
  "$loader" --version >/dev/null 2>&1 || rc=$?
  if [ "$arch" = i686 ] && [ "$rc" = 126 ]; then
    echo "this machine cannot run 32-bit x86 programs (the kernel has no IA-32 support)"
  else
    echo "Wine cannot run $arch programs here: $(head -c 200 "$log" | tr '\n' ' ')"
  fi
}

start() {
  find_wine || { echo "Wine is not installed (tools/windows/setup.sh)" >&2; exit 1; }
  # A session left behind by an interrupted run goes first.
  [ -f "$session" ] && stop
  rm -rf "$logs"
  mkdir -p "$logs"
  start_xvfb "$logs"
  wine_environment "$prefix" "$wine_home"
  start_wineserver "$logs"
  local i686 x86_64
  i686=$(probe i686)
  x86_64=$(probe x86_64)
  {
    printf 'export DISPLAY=%q WINEPREFIX=%q HOME=%q WINEDEBUG=%q WINEDLLOVERRIDES=%q\n' \
      "$DISPLAY" "$WINEPREFIX" "$HOME" "$WINEDEBUG" "$WINEDLLOVERRIDES"
    printf 'xvfb_pid=%q usable_i686=%q usable_x86_64=%q\n' "$xvfb_pid" "$i686" "$x86_64"
  } >"$session"
  echo "display $DISPLAY, prefix $WINEPREFIX"
  echo "i686: $i686"
  echo "x86_64: $x86_64"
}

stop() {
  [ -f "$session" ] || return 0
  # shellcheck disable=SC1090
  . "$session"
  find_wine && stop_wineserver
  stop_xvfb "$xvfb_pid" "$logs"
  rm -f "$session"
}

case ${2:-} in
  start) start ;;
  stop) stop ;;
  *) echo "usage: session.sh SUITE_FILE start|stop" >&2; exit 2 ;;
esac
