#!/usr/bin/env bash
# The fixture of the Wine suite (tests/wine/CMakeLists.txt):
#   session.sh SUITE_FILE start   starts Xvfb and one wineserver for the build
#                                 tree's prefix, finds out which architectures
#                                 run here, and writes it all to
#                                 <work>/session.sh for the cases to source
#                                 (logs in <work>/session/)
#   session.sh SUITE_FILE stop    ends them again
#   session.sh SUITE_FILE start-monitors
#                                 starts Xorg with the dummy driver on a
#                                 display with two monitors of different
#                                 sizes, and two Wine prefixes for it, copies
#                                 of the fixture's prefix: one as it is, one
#                                 with the display scaled to 144 DPI; writes
#                                 it all to <work>/monitors-session.sh (logs
#                                 in <work>/monitors/). Where Xorg cannot run
#                                 (no root, no dummy driver) it writes why.
#   session.sh SUITE_FILE stop-monitors
# repo, work and the programs' places come from the suite file.
# shellcheck disable=SC1090,SC2154
set -euo pipefail
. "$1"
# shellcheck source=../../tools/lib/xwine.sh
. "$repo/tools/lib/xwine.sh"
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
  start_xvfb "$logs/xvfb.log" || exit 1
  xvfb_pid=$server_pid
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
  stop_x_server "$xvfb_pid" "$logs/xvfb.log"
  rm -f "$session"
}

# --- several monitors ---------------------------------------------------------

monitors_session=$work/monitors-session.sh
monitors_logs=$work/monitors

# copy_prefix TO: a copy of the fixture's prefix, its big folder shared by
# hard links (Wine only reads it) and its registry files copied.
copy_prefix() {
  rm -rf "$1"
  mkdir -p "$1"
  if ! cp -al "$prefix/drive_c" "$1/" 2>/dev/null; then cp -a "$prefix/drive_c" "$1/"; fi
  cp -a "$prefix/dosdevices" "$prefix"/*.reg "$1/"
  # Without its time stamp Wine would update the prefix, which takes long.
  [ ! -f "$prefix/.update-timestamp" ] || cp -a "$prefix/.update-timestamp" "$1/"
}

# serve_prefix PREFIX: one wineserver kept for the prefix on this display.
serve_prefix() {
  WINEPREFIX=$1 "$wine_server" -p </dev/null >/dev/null 2>&1
  WINEPREFIX=$1 "$wine64_loader" cmd /c exit 0 </dev/null >/dev/null 2>&1 || true
}

start_monitors() {
  [ -f "$monitors_session" ] && stop_monitors
  rm -rf "$monitors_logs"
  mkdir -p "$monitors_logs"
  local why
  if ! why=$(dummy_xorg_missing); then
    why=
    find_wine && [ -f "$prefix/.velmora-ready" ] || why="no Wine prefix (the fixture 'wine' makes it)"
  fi
  xorg_pid=
  # Two monitors of different sizes, the secondary left of the primary: it
  # lies at negative coordinates of the Windows virtual screen.
  if [ -z "$why" ] && start_two_monitors "$monitors_logs"; then
    xorg_pid=$server_pid
  elif [ -z "$why" ]; then
    why="Xorg with two monitors did not start: $(tail -n 3 "$monitors_logs/xorg.log" "$monitors_logs/xrandr.log" 2>/dev/null | tr '\n' ' ')"
  fi
  if [ -z "$why" ]; then
    # Wine asks the X server only for its current resources; a plain query
    # first makes it see both monitors.
    xrandr >"$monitors_logs/xrandr.txt"
    xrandr --listmonitors >"$monitors_logs/monitors.txt"
    export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    copy_prefix "$prefix-monitors"
    copy_prefix "$prefix-monitors-144dpi"
    serve_prefix "$prefix-monitors"
    serve_prefix "$prefix-monitors-144dpi"
    WINEPREFIX=$prefix-monitors-144dpi "$wine64_loader" reg add 'HKCU\Control Panel\Desktop' \
      /v LogPixels /t REG_DWORD /d 144 /f </dev/null >"$monitors_logs/reg.log" 2>&1 ||
      why="cannot set LogPixels in the 144 DPI prefix: $(tr '\n' ' ' <"$monitors_logs/reg.log")"
  fi
  {
    printf 'monitors_usable=%q\n' "${why:-yes}"
    printf 'monitors_display=%q xorg_pid=%q\n' "${DISPLAY:-}" "$xorg_pid"
    printf 'prefix_monitors=%q prefix_144dpi=%q\n' "$prefix-monitors" "$prefix-monitors-144dpi"
  } >"$monitors_session"
  echo "monitors: ${why:-display $DISPLAY}"
  cat "$monitors_logs/monitors.txt" 2>/dev/null || true
}

stop_monitors() {
  [ -f "$monitors_session" ] || return 0
  # shellcheck disable=SC1090
  . "$monitors_session"
  if [ "$monitors_usable" = yes ] && find_wine; then
    WINEPREFIX=$prefix_monitors "$wine_server" -k >/dev/null 2>&1 || true
    WINEPREFIX=$prefix_144dpi "$wine_server" -k >/dev/null 2>&1 || true
    WINEPREFIX=$prefix_monitors "$wine_server" -w >/dev/null 2>&1 || true
    WINEPREFIX=$prefix_144dpi "$wine_server" -w >/dev/null 2>&1 || true
  fi
  [ -z "$xorg_pid" ] || stop_x_server "$xorg_pid" "$monitors_logs/xorg.out"
  rm -f "$monitors_session"
}

case ${2:-} in
  start) start ;;
  stop) stop ;;
  start-monitors) start_monitors ;;
  stop-monitors) stop_monitors ;;
  *) echo "usage: session.sh SUITE_FILE start|stop|start-monitors|stop-monitors" >&2; exit 2 ;;
esac
