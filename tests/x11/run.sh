#!/usr/bin/env bash
# End-to-end tests of velmora, the Linux program, on virtual X displays with
# real X input (XTEST through xdotool): the demo window, Show mode on one and
# on two monitors, drawing into a window it is handed, the fallbacks of
# unusual displays, the command line's errors, lintian on the Debian package
# and, as root, the installed package under the hosts that run screensavers
# (tests/x11/hosts.sh).
#
#   tests/x11/run.sh --velmora PATH --helper PATH --work DIR [--deb FILE]
#
# Prints "PASS name", "FAIL name" or "SKIP name (why)" per test, then a last
# line "N passed, N failed"; exits non-zero when any test failed.
set -euo pipefail

velmora= helper= work= deb=
while [ $# -gt 0 ]; do
  case $1 in
    --velmora) velmora=$2; shift 2 ;;
    --helper) helper=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --deb) deb=$2; shift 2 ;;
    *) echo "run.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
[ -x "$velmora" ] && [ -x "$helper" ] && [ -n "$work" ] ||
  { echo "usage: run.sh --velmora PATH --helper PATH --work DIR [--deb FILE]" >&2; exit 2; }
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
rm -rf "$work"
mkdir -p "$work"

# shellcheck source=lib.sh
. "$here/lib.sh"

# finish PID LOG WHAT: after WHAT was done to end the program, expects it to
# end with 0 and a clean log; otherwise sets the caller's ok=1 and adds to
# its details.
finish() {
  local pid=$1 log=$2 what=$3
  wait_exit "$pid" 5000
  [ "$exit_rc" = 0 ] || { ok=1; details+=("exit code $exit_rc after $what"); }
  clean_log "$log" || { ok=1; details+=("$(head -c 400 "$log")"); }
  stop_bg "$pid"
}

daemon_user=velmora-saver-test
cleanup() {
  local pid
  for pid in $(jobs -p); do kill -KILL "$pid" 2>/dev/null || true; done
  if id "$daemon_user" >/dev/null 2>&1; then
    pkill -KILL -u "$daemon_user" 2>/dev/null || true
    userdel -r "$daemon_user" >/dev/null 2>&1 || true
  fi
  if [ -n "${installed_package:-}" ]; then
    DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq velmora >/dev/null 2>&1 || true
  fi
  for pid in "${servers[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT
trap "exit 130" INT TERM
suite_start=$(now_ms)
# From here on a failing step is a failed test, not the end of the run.
set +e

# ---------------------------------------------------------------------------
# The command line: a clear line on standard error and a non-zero exit code,
# never a crash.

expect_error() {  # NAME CODE PATTERN ENV... -- ARGS...
  local name=$1 code=$2 pattern=$3; shift 3
  local environment=()
  while [ "$1" != -- ]; do environment+=("$1"); shift; done
  shift
  local log=$work/$name.log rc=0
  timeout 10 env "${environment[@]}" "$velmora" "$@" >"$log.out" 2>"$log" </dev/null || rc=$?
  local lines; lines=$(wc -l <"$log")
  if [ "$rc" = "$code" ] && [ "$lines" = 1 ] && grep -Eq "^velmora: .*$pattern" "$log" &&
     [ ! -s "$log.out" ]; then
    pass "$name"
  else
    fail "$name" "exit code $rc (wanted $code), $lines line(s) on stderr:" "$(head -c 400 "$log")"
  fi
}

expect_error bad-argument 2 "unknown argument '--bogus'" -- --bogus
expect_error bad-window-id-garbage 2 "bad window id 'garbage'" -- --window-id garbage
expect_error bad-window-id-overflow 2 "bad window id '0x100000000'" -- --window-id 0x100000000
expect_error bad-window-id-negative 2 "bad window id '-12'" -- --window-id -12
expect_error bad-window-id-zero 2 "bad window id '0'" -- --window-id 0
expect_error bad-window-id-missing 2 "needs a window id" -- --window-id
expect_error bad-saver-window 2 "in XSCREENSAVER_WINDOW" XSCREENSAVER_WINDOW=0xZZ -- --root
expect_error two-modes 2 "give one of" -- --fullscreen --root
expect_error no-display-set 1 "DISPLAY is not set" -u DISPLAY --
expect_error display-garbage 1 "cannot open the X display 'no such display'" \
  "DISPLAY=no such display" -- --fullscreen
# A display number nobody serves.
free_display=
for n in $(seq 99 -1 70); do
  x_display_taken "$n" || { free_display=:$n; break; }
done
expect_error display-unreachable 1 "cannot open the X display '$free_display'" \
  "DISPLAY=$free_display" -- --root

help_rc=0
"$velmora" --help >"$work/help.out" 2>&1 || help_rc=$?
version=$("$velmora" --version 2>&1)
if [ "$help_rc" = 0 ] && grep -q -- '--window-id ID' "$work/help.out" &&
   [[ $version =~ ^velmora\ [0-9]+\.[0-9]+\.[0-9]+$ ]]; then
  pass help-and-version
else
  fail help-and-version "--help exit code $help_rc, --version said: $version"
fi

# ---------------------------------------------------------------------------
# One 24-bit Xvfb for the demo window, Show mode and the handed-over window.

start_xvfb "$work/xvfb.log" -screen 0 1024x768x24 || { echo "Xvfb did not start" >&2; exit 1; }
main_server=$server_pid
note "display $DISPLAY"

expect_error window-id-names-no-window 1 "no window 0x7ffff0 on the display" -- --window-id 0x7ffff0

# The demo window shows the battle, keeps filling itself when resized, and
# ends with 0 on Escape, on q, and on a close request.
demo_run() {  # NAME ENDING
  local name=$1 ending=$2 log=$work/$1.log details=()
  start_bg "$log" "$velmora"
  local pid=$bg_pid
  if ! wait_window Velmora 10000; then
    fail "$name" "no window titled Velmora" "$(head -c 400 "$log")"; stop_bg "$pid"; return
  fi
  local window=$window_id ok=0
  wait_battle 10000 "$window" || { ok=1; details+=("no moving battle in the window: $shot_text"); }
  if [ "$name" = demo-window-resize ]; then
    # Grown by half each way: the new area shows the battle too.
    xdotool windowsize "$window" 768 432
    wait_drawn 5000 "$window" 520 300 240 120 ||
      { ok=1; details+=("the grown part is not drawn: $shot_text"); }
  fi
  case $ending in
    escape|q)
      # The key goes to the window under the pointer (no window manager).
      xdotool mousemove --window "$window" 20 20
      xdotool key "$([ "$ending" = q ] && echo q || echo Escape)" ;;
    close) "$helper" close "$window" ;;
  esac
  finish "$pid" "$log" "the $ending"
  if [ "$ok" = 0 ]; then pass "$name"; else fail "$name" "${details[@]}"; fi
}
demo_run demo-window-escape escape
demo_run demo-window-q q
demo_run demo-window-close close
demo_run demo-window-resize escape

# Show mode: keeps running without input, ends with 0 on a key, a button, the
# wheel and a one-pixel pointer motion, each sent as real input.
show_run() {  # NAME INPUT... (xdotool arguments)
  local name=$1; shift
  local log=$work/$name.log ok=0 details=()
  xdotool mousemove 500 400
  start_bg "$log" "$velmora" --fullscreen
  local pid=$bg_pid
  wait_battle 10000 root 0 0 1024 768 || { ok=1; details+=("no moving battle on the screen: $shot_text"); }
  if [ "$name" = show-ends-on-key ]; then
    # Nothing happens for a second: still running, still drawing.
    local before=$shot_hash
    sleep 1
    shot root
    running "$pid" || { ok=1; details+=("ended without input"); }
    [ "$shot_hash" != "$before" ] || { ok=1; details+=("the picture stopped"); }
  fi
  xdotool "$@"
  finish "$pid" "$log" "xdotool $*"
  if [ "$ok" = 0 ]; then pass "$name"; else fail "$name" "${details[@]}"; fi
  [ "$ok" = 0 ] && note "ended ${exit_ms} ms after the input"
}
show_run show-ends-on-key key x
show_run show-ends-on-button click 1
show_run show-ends-on-wheel click 5
show_run show-ends-on-pointer-motion mousemove_relative 1 1

# A window handed over by --window-id or XSCREENSAVER_WINDOW: drawn into at
# five times its size below 400 pixels, followed when resized, left with 0
# when destroyed or told to stop.
host_open() {  # W H: a window of the helper's; sets host_id, host_pid
  local w=$1 h=$2
  rm -f "$work/host.in" "$work/host.out"
  mkfifo "$work/host.in"
  "$helper" host "$w" "$h" <"$work/host.in" >"$work/host.out" 2>&1 &
  host_pid=$!
  exec 7>"$work/host.in"
  local t0; t0=$(now_ms)
  until [ -s "$work/host.out" ] || [ $(( $(now_ms) - t0 )) -gt 5000 ]; do sleep 0.02; done
  host_id=$(head -n 1 "$work/host.out")
}
host_say() {  # COMMAND...: sends a command and waits for its "ok"
  local count; count=$(grep -c '^ok' "$work/host.out")
  echo "$*" >&7
  local t0; t0=$(now_ms)
  until [ "$(grep -c '^ok' "$work/host.out")" -gt "$count" ] || [ $(( $(now_ms) - t0 )) -gt 5000 ]; do
    sleep 0.02
  done
}
host_close() {
  echo quit >&7 2>/dev/null
  exec 7>&-
  wait "$host_pid" 2>/dev/null
}

# VIA: how the window is handed over: --window-id (the default), the
# variable as a daemon sets it ("environment"), as a locker does ("locker":
# -root, the id in decimal) and as a settings window's preview does
# ("settings": --root --window-id 0x..., the variable set too).
window_run() {  # NAME ENDING [VIA]
  local name=$1 ending=$2 via=${3:-} log=$work/$1.log ok=0 details=()
  host_open 320 240
  [[ $host_id == 0x* ]] || { fail "$name" "no host window: $host_id"; host_close; return; }
  case $via in
    environment) start_bg "$log" env XSCREENSAVER_WINDOW="$host_id" "$velmora" --root ;;
    locker) start_bg "$log" env XSCREENSAVER_WINDOW="$((host_id))" "$velmora" -root ;;
    settings)
      start_bg "$log" env XSCREENSAVER_WINDOW="$host_id" "$velmora" --root --window-id "$host_id" ;;
    *) start_bg "$log" "$velmora" --window-id "$host_id" ;;
  esac
  local pid=$bg_pid
  wait_battle 10000 "$host_id" || { ok=1; details+=("no moving battle in the window: $shot_text"); }
  if [ "$via" = settings ]; then
    # A close request for the window, sent to all who listen to it, is its
    # owner's business: Velmora goes on until the owner ends it.
    "$helper" close "$host_id" all
    sleep 0.5
    running "$pid" || { ok=1; details+=("ended on a close request to the host's window"); }
  fi
  if [ "$ending" = destroy ]; then
    # Resized past its first size: the new part shows the battle too.
    host_say resize 560 300
    wait_drawn 5000 "$host_id" 330 245 230 55 ||
      { ok=1; details+=("the grown part is not drawn: $shot_text"); }
    host_say destroy
  else
    kill "-$ending" "$pid"
  fi
  finish "$pid" "$log" "$ending"
  if [ "$ending" != destroy ]; then
    # Told to stop, it hands the window back as it found it.
    shot "$host_id"
    [ "$shot_dark" = 0 ] || { ok=1; details+=("the window was not cleared: $shot_text"); }
  fi
  host_close
  if [ "$ok" = 0 ]; then pass "$name"; else fail "$name" "${details[@]}"; fi
}
window_run window-id-resize-and-destroy destroy
window_run window-id-sigterm TERM
window_run window-id-sigint INT
window_run window-id-sighup HUP
window_run saver-window-variable TERM environment
window_run locker-one-dash-decimal TERM locker
window_run settings-preview-root-and-window-id TERM settings

# Paused (SIGSTOP, as MATE pauses its screensaver) and resumed: the picture
# moves again within a second, and the second after the resume costs the CPU
# time of an ordinary second: the missed frames are not made up in a burst.
#
# pause_cycle PID: one pause of 2 s; sets moved_ms, after and ordinary (CPU
# ticks), and adds to the caller's details what went wrong with the picture.
pause_cycle() {
  local pid=$1 c0 c1 t0 stopped watcher reader watched
  # What a second costs depends on what the battle shows: an ordinary
  # second is the dearest of the three before the pause.
  ordinary=0
  for _ in 1 2 3; do
    c0=$(cpu_ticks "$pid"); sleep 1; c1=$(cpu_ticks "$pid")
    [ $((c1 - c0)) -gt "$ordinary" ] && ordinary=$((c1 - c0))
  done
  kill -STOP "$pid"
  stopped=$(now_ms)
  sleep 0.3  # the server finishes what Velmora sent before it stopped
  # One process watches the window from the pause on: the time it reports
  # is that of the reading, however slowly programs start on a busy machine.
  "$helper" watch "$host_id" 6000 >"$work/pause-watch.out" 2>&1 &
  watcher=$!
  until grep -q ready "$work/pause-watch.out" || ! running "$watcher"; do sleep 0.02; done
  sleep_until "$stopped" 2000
  c0=$(cpu_ticks "$pid")
  kill -CONT "$pid"
  t0=$(now_ms)
  ( sleep_until "$t0" 1000; cpu_ticks "$pid" >"$work/pause-cpu.out" ) &
  reader=$!
  wait "$watcher"
  wait "$reader"
  after=$(( $(cat "$work/pause-cpu.out") - c0 ))
  watched=$(tail -n 1 "$work/pause-watch.out")
  moved_ms=
  case $watched in
    "changed "*)
      moved_ms=$(( ${watched#changed } - t0 ))
      [ "$moved_ms" -ge 0 ] || details+=("the picture changed while stopped")
      [ "$moved_ms" -le 1000 ] || details+=("the picture moved only ${moved_ms} ms after SIGCONT") ;;
    *) details+=("the picture did not move after SIGCONT: $watched") ;;
  esac
}

pause_test() {
  local name=pause-and-resume log=$work/pause-and-resume.log details=()
  # 400 pixels wide: the battle at the window's own size, cheap enough to
  # keep its pace, so that a burst of frames would show in the CPU time.
  host_open 400 300
  [[ $host_id == 0x* ]] || { fail "$name" "no host window: $host_id"; host_close; return; }
  start_bg "$log" env XSCREENSAVER_WINDOW="$host_id" "$velmora" --root
  local pid=$bg_pid
  # On a busy machine Velmora would wait for the CPU more than it uses it,
  # and CPU time would measure the machine: as root, Velmora and the server
  # go ahead of the other programs for the test.
  local favoured=
  [ "$(id -u)" = 0 ] && renice -n -15 -p "$pid" "$main_server" >/dev/null && favoured=1
  wait_battle 10000 "$host_id" || details+=("no moving battle before the pause: $shot_text")
  sleep 0.5
  # Generous: twice an ordinary second and a few ticks (making up the 80
  # frames of two seconds would cost three). A machine busy with other work
  # can still lend a resumed program more CPU than it had just before, so
  # an excess alone is measured once more.
  local moved_ms after ordinary attempt cpu=
  for attempt in 1 2; do
    pause_cycle "$pid"
    [ ${#details[@]} = 0 ] || break
    cpu="CPU ticks: $after in the second after SIGCONT, $ordinary in an ordinary one"
    [ "$after" -le $((2 * ordinary + 5)) ] && { cpu=; break; }
  done
  [ -z "$cpu" ] || details+=("$cpu (twice)")
  running "$pid" || details+=("ended after the pause")
  kill -TERM "$pid"
  local ok=0
  finish "$pid" "$log" "SIGTERM"
  [ -n "$favoured" ] && renice -n 0 -p "$main_server" >/dev/null
  host_close
  if [ "$ok" = 0 ] && [ ${#details[@]} = 0 ]; then
    pass "$name"
    note "moving again ${moved_ms} ms after SIGCONT; CPU ticks: $after in the second after it," \
      "$ordinary in an ordinary second (attempt $attempt)"
  else
    fail "$name" "${details[@]}"
  fi
}
pause_test

# Nothing drawn that nobody sees: while its window is unmapped or fully
# covered the battle holds still and the program does not wake at all (no
# ticks: no context switch over a second and a half, where playing it runs
# a little every tick); seen again, the window shows the
# battle at once, all of it (a present of the changes alone would leave
# most of it the host's blue), and it moves on.
switches() { awk '/^voluntary_ctxt_switches/ { print $2 }' "/proc/$1/status" 2>/dev/null || echo 0; }
wakeups_over() {  # PID SECONDS: voluntary context switches in that time
  local before; before=$(switches "$1")
  sleep "$2"
  echo $(( $(switches "$1") - before ))
}
run_ms_over() {  # PID SECONDS: milliseconds it ran in that time
  local before; before=$(awk '{ print $1 }' "/proc/$1/schedstat")
  sleep "$2"
  echo $(( ($(awk '{ print $1 }' "/proc/$1/schedstat") - before) / 1000000 ))
}
unseen_run() {  # NAME HIDE SHOW (host commands)
  local name=$1 hide=$2 show=$3 log=$work/$1.log ok=0 details=()
  host_open 480 270
  [[ $host_id == 0x* ]] || { fail "$name" "no host window: $host_id"; host_close; return; }
  start_bg "$log" "$velmora" --window-id "$host_id"
  local pid=$bg_pid playing hidden
  wait_battle 10000 "$host_id" || { ok=1; details+=("no moving battle in the window: $shot_text"); }
  playing=$(run_ms_over "$pid" 1)
  [ "$playing" -ge 2 ] || { ok=1; details+=("it ran only $playing ms in a second of playing"); }
  host_say "$hide"
  sleep 0.3
  hidden=$(wakeups_over "$pid" 1.5)
  [ "$hidden" -le 2 ] || { ok=1; details+=("$hidden wake-ups in 1.5 s while unseen"); }
  running "$pid" || { ok=1; details+=("ended while unseen"); }
  host_say "$show"
  wait_drawn 1000 "$host_id" || { ok=1; details+=("not redrawn when seen again: $shot_text"); }
  wait_battle 5000 "$host_id" || { ok=1; details+=("no moving battle after the pause: $shot_text"); }
  kill -TERM "$pid"
  finish "$pid" "$log" "SIGTERM"
  host_close
  if [ "$ok" = 0 ]; then
    pass "$name"
    note "playing it ran $playing ms in a second; unseen, it woke $hidden times in 1.5 s"
  else
    fail "$name" "${details[@]}"
  fi
}
unseen_run unseen-unmapped unmap map
unseen_run unseen-covered cover uncover

# --root without a daemon's window draws on the root window itself.
log=$work/root-window.log
start_bg "$log" "$velmora" --root
pid=$bg_pid
ok=0
wait_battle 10000 root || ok=1
kill -TERM "$pid"
wait_exit "$pid" 3000
if [ "$ok" = 0 ] && [ "$exit_rc" = 0 ] && clean_log "$log"; then
  pass root-window
else
  fail root-window "exit code $exit_rc, screen $shot_text" "$(head -c 400 "$log")"
fi
stop_bg "$pid"

# The display goes away under a running program: a message and exit code
# 1 at once, no crash, no hang.
keep=$DISPLAY
start_xvfb "$work/xvfb-lost.log" -screen 0 640x480x24
lost_server=$server_pid
log=$work/display-lost.log
start_bg "$log" "$velmora" --fullscreen
pid=$bg_pid
wait_battle 10000 root
stop_server "$lost_server"
wait_exit "$pid" 3000
if [ "$exit_rc" = 1 ] && grep -q '^velmora: lost the connection to the X display$' "$log" &&
   ! grep -Eq 'Sanitizer|runtime error' "$log"; then
  pass display-lost
else
  fail display-lost "exit code $exit_rc" "$(head -c 400 "$log")"
fi
stop_bg "$pid"
export DISPLAY=$keep

# ---------------------------------------------------------------------------
# Displays out of the ordinary: no MIT-SHM (plain XPutImage), 16 and 30 bits
# a pixel (converted pixels), and 8-bit colour maps (refused with a message).

unusual_run() {  # NAME XVFB-OPTIONS...
  local name=$1; shift
  local keep=$DISPLAY ok=0 details=()
  if ! start_xvfb "$work/xvfb-$name.log" "$@"; then
    fail "$name" "Xvfb $* did not start"; return
  fi
  local server=$server_pid log=$work/$name.log
  start_bg "$log" "$velmora" --fullscreen
  local pid=$bg_pid
  wait_battle 10000 root || { ok=1; details+=("no moving battle on the screen: $shot_text"); }
  xdotool mousemove_relative 1 1
  finish "$pid" "$log" "a pointer motion"
  stop_server "$server"
  export DISPLAY=$keep
  if [ "$ok" = 0 ]; then pass "$name"; else fail "$name" "${details[@]}"; fi
}
unusual_run no-shared-memory -screen 0 800x600x24 -extension MIT-SHM
unusual_run depth-16 -screen 0 800x600x16
unusual_run depth-30 -screen 0 800x600x30

keep=$DISPLAY
if start_xvfb "$work/xvfb-depth-8.log" -screen 0 640x480x8; then
  server=$server_pid
  expect_error depth-8-show-refused 1 "no TrueColor visual" -- --fullscreen
  host_open 200 150
  expect_error depth-8-window-refused 1 "has a visual Velmora cannot draw" -- --window-id "$host_id"
  host_close
  stop_server "$server"
else
  fail depth-8 "Xvfb did not start"
fi
export DISPLAY=$keep

# ---------------------------------------------------------------------------
# Two monitors (Xorg's dummy driver, as root): both show the battle, the
# second a shrunk copy of the first.

two_monitors() {
  if [ "$(id -u)" != 0 ]; then skip two-monitors "Xorg needs root"; return; fi
  if ! command -v Xorg >/dev/null || [ ! -e /usr/lib/xorg/modules/drivers/dummy_drv.so ]; then
    skip two-monitors "no Xorg dummy driver"; return
  fi
  local keep=$DISPLAY
  if ! start_dummy_xorg "$work/xorg"; then
    fail two-monitors "Xorg did not start" "$(tail -n 5 "$work/xorg/xorg.out")"; return
  fi
  local server=$server_pid ok=0 details=()
  local log=$work/two-monitors.log
  start_bg "$log" "$velmora" --fullscreen
  local pid=$bg_pid
  # The primary is DUMMY0 at 800,0; the second monitor is 800x600 at 0,0.
  wait_battle 10000 root 800 0 1024 768 || { ok=1; details+=("primary: $shot_text"); }
  wait_battle 10000 root 0 0 800 600 || { ok=1; details+=("second monitor: $shot_text"); }
  # The second monitor is the first one shrunk: compared with a box-filtered
  # copy of the primary, by normalized cross-correlation (1 is identical).
  # A reading may fall between the two puts of one frame; the best of three.
  local best=0 i ncc
  for i in 1 2 3; do
    import -window root "$work/two.png" 2>/dev/null
    convert "$work/two.png" -crop 1024x768+800+0 +repage -filter box -resize '800x600!' \
      "$work/primary-small.png"
    convert "$work/two.png" -crop 800x600+0+0 +repage "$work/second.png"
    ncc=$(compare -metric NCC "$work/primary-small.png" "$work/second.png" null: 2>&1)
    awk -v a="$ncc" -v b="$best" 'BEGIN { exit !(a + 0 > b + 0) }' && best=$ncc
  done
  # Against the shrunk primary turned upside down the same measure stays far
  # lower: it tells pictures apart.
  convert "$work/primary-small.png" -flip "$work/flipped-small.png"
  local flipped; flipped=$(compare -metric NCC "$work/flipped-small.png" "$work/second.png" null: 2>&1)
  awk -v a="$best" 'BEGIN { exit !(a + 0 >= 0.8) }' ||
    { ok=1; details+=("second monitor vs shrunk primary: NCC $best"); }
  awk -v a="$flipped" 'BEGIN { exit !(a + 0 < 0.6) }' ||
    { ok=1; details+=("the comparison does not tell: upside-down copy NCC $flipped"); }
  xdotool mousemove_relative 1 1
  finish "$pid" "$log" "a pointer motion"
  stop_server "$server"
  export DISPLAY=$keep
  if [ "$ok" = 0 ]; then
    pass two-monitors
    note "second monitor against the shrunk primary: NCC $best (upside down: $flipped)"
  else
    fail two-monitors "${details[@]}"
  fi
}
two_monitors

# Monitors switched off and on during Show (xrandr on the dummy display, as
# root): Velmora's windows match the monitors each time, the battle runs on,
# no X error, and a key still ends it with 0.
monitor_geometries() {  # the monitors, one WxH+X+Y a line, sorted
  xrandr --listmonitors | awk 'NR > 1 {
      split($3, g, /[x+]/); sub(/\/.*/, "", g[1]); sub(/\/.*/, "", g[2])
      print g[1] "x" g[2] "+" g[3] "+" g[4] }' | sort
}
velmora_geometries() {  # Velmora's windows, one WxH+X+Y a line, sorted
  xwininfo -root -children | awk '/"Velmora"/ { print $(NF - 1) }' | sort
}
# wait_windows_match LIMIT_MS: sets windows_text; true once Velmora's
# windows are the monitors.
wait_windows_match() {
  local t0; t0=$(now_ms)
  while :; do
    windows_text="windows: $(velmora_geometries | tr '\n' ' ')monitors: $(monitor_geometries | tr '\n' ' ')"
    [ "$(velmora_geometries)" = "$(monitor_geometries)" ] && [ -n "$(monitor_geometries)" ] && return 0
    [ $(( $(now_ms) - t0 )) -lt "$1" ] || return 1
    sleep 0.1
  done
}
monitors_change() {
  local name=monitors-change
  if [ "$(id -u)" != 0 ]; then skip "$name" "Xorg needs root"; return; fi
  if ! command -v Xorg >/dev/null || [ ! -e /usr/lib/xorg/modules/drivers/dummy_drv.so ]; then
    skip "$name" "no Xorg dummy driver"; return
  fi
  local keep=$DISPLAY ok=0 details=()
  if ! start_dummy_xorg "$work/xorg-change"; then
    fail "$name" "Xorg did not start" "$(tail -n 5 "$work/xorg-change/xorg.out")"; return
  fi
  local server=$server_pid log=$work/$name.log
  # The pointer rests where the screen ends once the second monitor is off:
  # the server moves it then, which is no input and must not end the run.
  xdotool mousemove 1300 400
  start_bg "$log" "$velmora" --fullscreen
  local pid=$bg_pid step geometry w h x y
  for step in start off on primary-left; do
    case $step in
      off) xrandr --output DUMMY1 --off ;;
      on) xrandr --output DUMMY1 --mode 800x600_t --left-of DUMMY0 ;;
      primary-left) xrandr --output DUMMY1 --primary ;;
    esac
    wait_windows_match 10000 || { ok=1; details+=("second monitor $step: $windows_text"); }
    # Every monitor shows the moving battle.
    for geometry in $(monitor_geometries); do
      IFS='x+' read -r w h x y <<<"$geometry"
      wait_battle 5000 root "$x" "$y" "$w" "$h" ||
        { ok=1; details+=("second monitor $step, on $geometry: $shot_text"); }
    done
    running "$pid" || { ok=1; details+=("ended when the second monitor went $step"); break; }
  done
  xdotool key x
  finish "$pid" "$log" "a key"
  stop_server "$server"
  export DISPLAY=$keep
  if [ "$ok" = 0 ]; then pass "$name"; else fail "$name" "${details[@]}"; fi
}
monitors_change

# ---------------------------------------------------------------------------
# The Debian package, installed with apt for the hosts below and removed
# after them.

package_install() {
  if [ "$(id -u)" != 0 ]; then skip package-install "installing a package needs root"; return 1; fi
  if [ -z "$deb" ] || [ ! -f "$deb" ]; then skip package-install "no package built"; return 1; fi
  if ! DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >"$work/apt.log" 2>&1; then
    fail package-install "$(tail -n 5 "$work/apt.log")"; return 1
  fi
  installed_package=1
  local missing=()
  for f in /usr/libexec/xscreensaver/velmora /usr/share/xscreensaver/config/velmora.xml \
           /usr/share/applications/velmora.desktop /usr/bin/velmora \
           /usr/share/applications/screensavers/velmora.desktop /usr/share/man/man6/velmora.6x.gz \
           /usr/share/doc/velmora/copyright /usr/share/doc/velmora/changelog.gz; do
    [ -e "$f" ] || missing+=("$f")
  done
  local depends; depends=$(dpkg-query -W -f='${Depends}' velmora)
  if [ ${#missing[@]} = 0 ] && [[ $depends == *libx11-6* && $depends == *libxss1* ]] &&
     [ "$(/usr/bin/velmora --version)" = "velmora $(dpkg-query -W -f='${Version}' velmora)" ]; then
    pass package-install
    note "Depends: $depends"
  else
    fail package-install "missing: ${missing[*]:-none}" "Depends: $depends"
  fi
}

package_remove() {
  [ -n "${installed_package:-}" ] || return 0
  if DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq velmora >"$work/apt-remove.log" 2>&1 &&
     [ ! -e /usr/libexec/xscreensaver/velmora ] && [ ! -e /usr/bin/velmora ]; then
    installed_package=
    pass package-remove
  else
    fail package-remove "$(tail -n 5 "$work/apt-remove.log")"
  fi
}

# The installed package under the real xscreensaver daemon: the daemon (as an
# unprivileged user: it runs no programs as root) starts velmora on its own
# window when activated and ends it when deactivated.
daemon_test() {
  if ! command -v xscreensaver >/dev/null; then skip xscreensaver-daemon "xscreensaver not installed"; return; fi
  local ok=0 details=() t0
  useradd -m "$daemon_user" 2>/dev/null
  local home; home=$(getent passwd "$daemon_user" | cut -d: -f6)
  printf '%s\n' 'mode: one' 'selected: 0' 'lock: False' 'splash: False' 'fade: False' \
    'unfade: False' 'programs: velmora --root \n' >"$home/.xscreensaver"
  chown "$daemon_user" "$home/.xscreensaver"
  as_user() { runuser -u "$daemon_user" -- env HOME="$home" DISPLAY="$DISPLAY" "$@"; }
  as_user xscreensaver -no-splash -verbose >"$work/xscreensaver.log" 2>&1 &
  local daemon=$!
  t0=$(now_ms)
  until as_user xscreensaver-command -time >/dev/null 2>&1 || [ $(( $(now_ms) - t0 )) -gt 10000 ]; do
    sleep 0.1
  done
  as_user xscreensaver-command -activate >/dev/null 2>&1 || { ok=1; details+=("-activate failed"); }
  local hack=
  t0=$(now_ms)
  until hack=$(pgrep -u "$daemon_user" -x velmora | head -n 1) && [ -n "$hack" ] ||
        [ $(( $(now_ms) - t0 )) -gt 10000 ]; do
    sleep 0.05
  done
  [ -n "$hack" ] || { ok=1; details+=("the daemon did not start velmora"); }
  wait_battle 10000 root || { ok=1; details+=("no moving battle on the screen: $shot_text"); }
  grep -q 'forked "velmora --root"' "$work/xscreensaver.log" ||
    { ok=1; details+=("the daemon's log does not show velmora --root"); }
  as_user xscreensaver-command -deactivate >/dev/null 2>&1
  # Ended means gone or a zombie: the daemon's helper that started it ends at
  # the same time, and reaping the orphan is up to whatever runs as pid 1.
  t0=$(now_ms)
  while alive "$hack" && [ $(( $(now_ms) - t0 )) -lt 10000 ]; do sleep 0.02; done
  ! alive "$hack" || { ok=1; details+=("velmora still runs after -deactivate"); }
  note "velmora ended $(( $(now_ms) - t0 )) ms after -deactivate"
  as_user xscreensaver-command -exit >/dev/null 2>&1
  wait_exit "$daemon" 5000
  stop_bg "$daemon"
  pkill -KILL -u "$daemon_user" 2>/dev/null
  if [ "$ok" = 0 ]; then
    pass xscreensaver-daemon
  else
    fail xscreensaver-daemon "${details[@]}" "$(grep -i velmora "$work/xscreensaver.log" | tail -n 5)"
  fi
  userdel -r "$daemon_user" >/dev/null 2>&1
}

# Each host of tests/x11/hosts.sh, end to end as it runs velmora: a script
# per case, so that a case runs alone too.
host_case() {  # CASE
  local line out=$work/hosts-$1.out rc=0 verdict= t0; t0=$(now_ms)
  bash "$here/hosts.sh" --helper "$helper" --work "$work/hosts" --deb "$deb" "$1" >"$out" 2>&1 || rc=$?
  echo "     (the case took $(( ($(now_ms) - t0) / 1000 )) s)" >>"$out"
  while IFS= read -r line; do
    echo "$line"
    case $line in
      PASS\ *) passed=$((passed + 1)); verdict=$line ;;
      FAIL\ *) failed=$((failed + 1)); verdict=$line ;;
      SKIP\ *) skipped=$((skipped + 1)); verdict=$line ;;
    esac
  done <"$out"
  # A case that ended without a verdict, or failed beside a PASS, failed.
  if [ -z "$verdict" ] || { [ "$rc" != 0 ] && [[ $verdict == PASS* ]]; }; then
    fail "$1" "tests/x11/hosts.sh $1 ended with exit code $rc"
  fi
}

if [ -n "$deb" ]; then host_case lintian; else skip lintian "no package built"; fi
if package_install; then
  daemon_test
  for host in xscreensaver-settings xscreensaver-two-monitors xsecurelock mate-screensaver; do
    host_case "$host"
  done
  package_remove
fi

stop_server "$main_server"
note "the suite took $(( ($(now_ms) - suite_start) / 1000 )) s"
echo "x11: $passed passed, $failed failed, $skipped skipped"
[ "$failed" = 0 ]
