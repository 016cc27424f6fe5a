# The one library of private X displays, for the X11 and Wine suites,
# tools/lib/xwine.sh and the benchmarks: X servers (Xvfb, and Xorg with the
# dummy driver for several monitors) on free display numbers, windows by
# title and screenshots. Programs in the background and their deadlines come
# from tools/lib/process.sh, judging pictures from tools/lib/pictures.sh.
#   . tools/lib/xtest.sh
# The functions set globals for their callers.
# shellcheck shell=bash disable=SC2034

# shellcheck source=pictures.sh
. "$(dirname "${BASH_SOURCE[0]}")/pictures.sh"
# shellcheck source=process.sh
. "$(dirname "${BASH_SOURCE[0]}")/process.sh"

# --- X servers ------------------------------------------------------------------

# x_display_taken N: true when display :N has a server, or the lock file or
# socket that one left behind.
x_display_taken() { [ -e "/tmp/.X$1-lock" ] || [ -e "/tmp/.X11-unix/X$1" ]; }

# Display numbers are taken from a base upward, skipping those in use, so
# that runs beside other X servers on the same machine do not clash.
x_display_first=${VELMORA_TEST_DISPLAY_BASE:-60}
x_display_last=$((x_display_first + 39))

# start_x_server LOG PROGRAM ARGS...: starts the X server PROGRAM on the first
# free display number (the number goes last on its command line), its output
# in LOG, and waits up to 10 s until it answers; exports DISPLAY and sets
# server_pid. The server keeps running after the caller ends: stop_x_server
# ends it, from this shell or another.
start_x_server() {
  local log=$1
  shift
  local n t0 pid owner
  for n in $(seq "$x_display_first" "$x_display_last"); do
    x_display_taken "$n" && continue
    "$@" ":$n" </dev/null >"$log" 2>&1 &
    pid=$!
    t0=$(now_ms)
    while [ $(( $(now_ms) - t0 )) -lt 10000 ] && kill -0 "$pid" 2>/dev/null; do
      # Another server may have taken the number since it looked free; the
      # lock file names the server that holds it.
      owner=
      read -r owner 2>/dev/null <"/tmp/.X$n-lock" || true
      if [ "$owner" = "$pid" ] && xdpyinfo -display ":$n" >/dev/null 2>&1; then
        server_pid=$pid
        export DISPLAY=:$n
        return 0
      fi
      sleep 0.05
    done
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  echo "no X server could be started ($*); see $log" >&2
  return 1
}

# stop_x_server PID LOG: ends the server that start_x_server LOG started and
# waits until it is gone (killed outright, a server would leave its display
# number taken). A process that is not that server (its output goes
# elsewhere: the number may have been reused) is left alone.
stop_x_server() {
  local pid=$1 log
  log=$(realpath -m "$2")
  case $(cat "/proc/$pid/comm" 2>/dev/null) in Xvfb | Xorg) ;; *) return 0 ;; esac
  [ "$(readlink "/proc/$pid/fd/2" 2>/dev/null)" = "$log" ] || return 0
  kill "$pid" 2>/dev/null || return 0
  for _ in $(seq 100); do
    [ -e "/proc/$pid" ] || break
    [ "$(proc_state "$pid")" = Z ] && break
    sleep 0.1
  done
  wait "$pid" 2>/dev/null || true
}

# start_xvfb LOG [Xvfb options]: Xvfb, by default one 1280x720 screen of 24
# bits. -noreset: without it the server resets whenever its last client
# leaves, and a program that connects just then is refused.
start_xvfb() {
  local log=$1
  shift
  [ $# -gt 0 ] || set -- -screen 0 1280x720x24
  start_x_server "$log" Xvfb -noreset -nolisten tcp -nolisten unix-abstract "$@"
}

# start_dummy_xorg DIR MODELINE VIRTUAL: Xorg with the dummy driver (root
# only) showing one monitor, DUMMY0, in the mode MODELINE gives (a config
# Modeline's values, its quoted name first), on a screen with room for
# VIRTUAL ("W H") so that further monitors can be added with xrandr. Nothing
# else is read (no input devices, no other configuration). Its config and
# logs in DIR, its output in DIR/xorg.out (for stop_x_server).
start_dummy_xorg() {
  local dir=$1 modeline=$2 virtual=$3 mode
  mode=${modeline#\"}; mode=${mode%%\"*}
  mkdir -p "$dir/xorg.d"
  cat >"$dir/xorg.conf" <<CONF
Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoEnableDevices" "false"
  Option "DontVTSwitch" "true"
EndSection
Section "Device"
  Identifier "d0"
  Driver "dummy"
  VideoRam 512000
EndSection
Section "Monitor"
  Identifier "m0"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
  Modeline $modeline
EndSection
Section "Screen"
  Identifier "s0"
  Device "d0"
  Monitor "m0"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Modes "$mode"
    Virtual $virtual
  EndSubSection
EndSection
CONF
  start_x_server "$dir/xorg.out" Xorg -config "$dir/xorg.conf" -configdir "$dir/xorg.d" -noreset \
    -nolisten tcp -logfile "$dir/xorg.log"
}

# The usual second monitor: 800x600, added beside DUMMY0 by
# add_second_monitor.
second_monitor_mode=800x600_velmora

# start_two_monitors DIR: start_dummy_xorg with two monitors of different
# sizes: DUMMY0, 1024x768 and primary, and DUMMY1, 800x600 left of it, top
# edges aligned (so DUMMY0 lies at 800,0 and DUMMY1 at 0,0).
start_two_monitors() {
  start_dummy_xorg "$1" '"1024x768" 63.50 1024 1072 1176 1328 768 771 775 798 -hsync +vsync' \
    "2048 1024" || return 1
  add_second_monitor >"$1/xrandr.log" 2>&1 || return 1
  # One plain query, so that every client then sees both monitors.
  xrandr >/dev/null 2>&1
}
add_second_monitor() {
  xrandr --newmode "$second_monitor_mode" 38.25 800 832 912 1024 600 603 607 624 -hsync +vsync &&
    xrandr --addmode DUMMY1 "$second_monitor_mode" &&
    xrandr --output DUMMY1 --mode "$second_monitor_mode" --left-of DUMMY0 --output DUMMY0 --primary
}

# The two monitors of start_two_monitors as "X Y W H", the primary first.
two_monitor_areas=("800 0 1024 768" "0 0 800 600")

# dummy_xorg_missing: true, printing why, when Xorg with the dummy driver
# cannot run here; false, silent, when it can.
dummy_xorg_missing() {
  if [ "$(id -u)" != 0 ]; then
    echo "Xorg with the dummy driver needs root here"
  elif ! command -v Xorg >/dev/null || [ ! -e /usr/lib/xorg/modules/drivers/dummy_drv.so ]; then
    echo "no Xorg with the dummy driver (xserver-xorg-core, xserver-xorg-video-dummy)"
  else
    return 1
  fi
}

# --- windows ------------------------------------------------------------------

# wait_window TITLE LIMIT_MS: waits for a mapped X window with exactly that
# title; sets window_id.
wait_window() {
  local title=$1 limit=$2 t0; t0=$(now_ms)
  window_id=
  while [ $(( $(now_ms) - t0 )) -lt "$limit" ]; do
    window_id=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -n 1 || true)
    [ -n "$window_id" ] && return 0
    sleep 0.05
  done
  return 1
}

screenshot() { import -window root "$1" 2>/dev/null; }
