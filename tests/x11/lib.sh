# Helpers for the X11 end-to-end tests; sourced by tests/x11/run.sh.
# Private X servers, programs in the background with deadlines, screen
# readings through x11_helper, and PASS/FAIL/SKIP bookkeeping. What the Wine
# suite needs too (servers, waits for programs and windows) is in
# tools/xtest.sh.

# shellcheck source=../../tools/xtest.sh
. "$(dirname "${BASH_SOURCE[0]}")/../../tools/xtest.sh"

passed=0
failed=0
skipped=0

pass() { passed=$((passed + 1)); echo "PASS $1"; }
fail() {
  failed=$((failed + 1)); echo "FAIL $1"
  shift
  local line
  for line in "$@"; do echo "     $line"; done
}
skip() { skipped=$((skipped + 1)); echo "SKIP $1${2:+ ($2)}"; }
note() { echo "     $*"; }

# --- X servers -------------------------------------------------------------------

# Display numbers are taken from a base (default 60) upward, skipping those in
# use, so that runs beside other X servers on the same machine do not clash.
display_base=${VELMORA_TEST_DISPLAY_BASE:-60}
servers=()

# start_server LOG PROGRAM ARGS...: starts an X server on the first free
# display number of the ten from the base (start_x_server); exports DISPLAY
# and sets server_pid.
start_server() {
  start_x_server "$display_base" $((display_base + 9)) "$@" || return 1
  servers+=("$server_pid")
}

# -noreset: without it the server resets whenever its last client leaves,
# and a program that connects just then is refused.
start_xvfb() {  # LOG [Xvfb options]
  local log=$1; shift
  start_server "$log" Xvfb -noreset -nolisten tcp -nolisten unix-abstract "$@"
}

# start_dummy_xorg_alone DIR MODELINE VIRTUAL: Xorg with the dummy driver
# (root only) showing one monitor, DUMMY0, in the mode MODELINE gives (a
# config Modeline's values, its quoted name first), on a screen with room for
# VIRTUAL ("W H") so that further monitors can be added with xrandr; its
# config and logs in DIR; exports DISPLAY and sets server_pid.
start_dummy_xorg_alone() {
  local dir=$1 modeline=$2 virtual=$3 mode
  mode=${modeline#\"}; mode=${mode%%\"*}
  mkdir -p "$dir/xorg.d"
  cat >"$dir/xorg.conf" <<EOF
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
EOF
  start_server "$dir/xorg.out" Xorg -config "$dir/xorg.conf" -configdir "$dir/xorg.d" -noreset \
    -nolisten tcp -logfile "$dir/xorg.log"
}

# start_dummy_xorg DIR: start_dummy_xorg_alone with two monitors: DUMMY0
# 1024x768 at 800,0, the primary, and DUMMY1 800x600 at 0,0 (mode 800x600_t).
start_dummy_xorg() {
  start_dummy_xorg_alone "$1" '"1024x768" 63.50 1024 1072 1176 1328 768 771 775 798 -hsync +vsync' \
    "2048 1024" || return 1
  xrandr --newmode "800x600_t" 38.25 800 832 912 1024 600 603 607 624 -hsync +vsync &&
    xrandr --addmode DUMMY1 800x600_t &&
    xrandr --output DUMMY1 --mode 800x600_t --left-of DUMMY0 >/dev/null 2>&1
  # One plain query, so that every client then sees both monitors.
  xrandr >/dev/null 2>&1
}

# The two monitors of start_dummy_xorg as "X Y W H", the primary first.
two_monitor_areas=("800 0 1024 768" "0 0 800 600")

# two_monitors_possible: fails, printing why, when Xorg's dummy driver
# cannot be run here.
two_monitors_possible() {
  if [ "$(id -u)" != 0 ]; then echo "Xorg needs root"; return 1; fi
  if ! command -v Xorg >/dev/null || [ ! -e /usr/lib/xorg/modules/drivers/dummy_drv.so ]; then
    echo "no Xorg dummy driver"; return 1
  fi
}

stop_server() {  # PID
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
  local kept=() pid
  for pid in "${servers[@]}"; do [ "$pid" = "$1" ] || kept+=("$pid"); done
  servers=("${kept[@]}")
}

# --- programs ----------------------------------------------------------------------

# alive PID: running and not a zombie (for processes that are not our children).
alive() {
  local state
  state=$(ps -o stat= -p "$1" 2>/dev/null) || return 1
  [[ $state != Z* ]]
}

# start_bg LOG PROGRAM ARGS...: sets bg_pid.
start_bg() {
  local log=$1; shift
  "$@" >"$log" 2>&1 &
  bg_pid=$!
}

# cpu_ticks PID: the CPU time the process has used (user and system), in
# clock ticks.
cpu_ticks() {
  local stat fields
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || { echo 0; return; }
  # The fields after the command's name, which may hold spaces: utime is
  # the 12th of them, stime the 13th.
  read -r -a fields <<<"${stat##*) }"
  echo $(( fields[11] + fields[12] ))
}

stop_bg() {  # PID: ends a program that outlived its test
  if running "$1"; then
    kill -KILL "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
  fi
}

# clean_log LOG: true when the program wrote no sanitizer report, no X error
# and nothing else a clean run does not write.
clean_log() { ! grep -Eq 'Sanitizer|runtime error|X error|lost the connection' "$1"; }

# --- the screen --------------------------------------------------------------------

# shot TARGET [X Y W H]: reads the area; sets shot_lit, shot_dark, shot_black
# (per thousand pixels), shot_hash and shot_text.
shot() {
  shot_text=$("$helper" shot "$@" 2>&1)
  shot_lit=0; shot_dark=0; shot_black=1000; shot_hash=none
  local field
  for field in $shot_text; do
    case $field in
      lit=*) shot_lit=${field#lit=} ;;
      dark=*) shot_dark=${field#dark=} ;;
      black=*) shot_black=${field#black=} ;;
      hash=*) shot_hash=${field#hash=} ;;
    esac
  done
}

# The battle: mostly dark sky with some bright pixels (stars, ships), and not
# an untouched black window.
is_battle() { [ "$shot_lit" -ge 1 ] && [ "$shot_dark" -ge 500 ] && [ "$shot_black" -lt 995 ]; }

# wait_battle LIMIT_MS TARGET [X Y W H]: waits until the area shows the
# battle in two readings that differ (it moves).
wait_battle() {
  local limit=$1; shift
  local t0 previous=; t0=$(now_ms)
  while [ $(( $(now_ms) - t0 )) -lt "$limit" ]; do
    shot "$@"
    if is_battle; then
      [ -n "$previous" ] && [ "$previous" != "$shot_hash" ] && return 0
      previous=$shot_hash
    else
      previous=
    fi
    sleep 0.05
  done
  return 1
}

# wait_drawn LIMIT_MS TARGET X Y W H: waits until the area shows the battle in
# one reading (a part of a window that has just grown).
wait_drawn() {
  local limit=$1; shift
  local t0; t0=$(now_ms)
  until shot "$@"; is_battle || [ $(( $(now_ms) - t0 )) -gt "$limit" ]; do sleep 0.05; done
  is_battle
}
