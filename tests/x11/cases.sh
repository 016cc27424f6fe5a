# The cases of velmora's X11 suite, one function each (case_<name>), as
# tests/x11/CMakeLists.txt lists them; sourced by tests/e2e_case.sh.
# shellcheck shell=bash disable=SC2154,SC2034

# --- the command line: a clear line on standard error and a non-zero exit
# code, never a crash --------------------------------------------------------------

# case_error CODE PATTERN ENV... -- ARGS...: velmora, run with the
# environment changed so and the arguments, ends with CODE after one line
# "velmora: ...PATTERN..." on standard error and nothing on standard output.
case_error() {
  local code=$1 pattern=$2
  shift 2
  local environment=()
  while [ "$1" != -- ]; do environment+=("$1"); shift; done
  shift
  local log=$case_dir/velmora.log rc=0
  timeout 10 env "${environment[@]}" "$velmora" "$@" >"$log.out" 2>"$log" </dev/null || rc=$?
  local lines; lines=$(wc -l <"$log")
  [ "$rc" = "$code" ] && [ "$lines" = 1 ] && grep -Eq "^velmora: .*$pattern" "$log" && [ ! -s "$log.out" ]
  verdict $? "exit code $rc (wanted $code), $lines line(s) on stderr:" "$(head -c 400 "$log")"
}

# case_error_on_display CODE PATTERN -- ARGS...: case_error on the fixture's display.
case_error_on_display() {
  use_display
  case_error "$@"
}

# A display number nobody serves.
case_display_unreachable() {
  local n
  for n in $(seq 99 -1 70); do
    x_display_taken "$n" || case_error 1 "cannot open the X display ':$n'" "DISPLAY=:$n" -- --root
  done
  skip "every display from :70 to :99 is taken"
}

case_help_and_version() {
  local help_rc=0 version
  "$velmora" --help >"$case_dir/help.out" 2>&1 || help_rc=$?
  version=$("$velmora" --version 2>&1)
  [ "$help_rc" = 0 ] && grep -q -- '--window-id ID' "$case_dir/help.out" &&
    [[ $version =~ ^velmora\ [0-9]+\.[0-9]+\.[0-9]+$ ]]
  verdict $? "--help exit code $help_rc, --version said: $version"
}

# --- the fixture's display: the demo window, Show mode, a handed-over window ----

# case_demo_window ENDING [resize]: the demo window shows the battle, keeps
# filling itself when resized, and ends with 0 on Escape, on q, and on a
# close request.
case_demo_window() {
  use_display
  local ending=$1 resize=${2:-} log=$case_dir/velmora.log failed=0 details=()
  start_bg "$log" "$velmora"
  local pid=$bg_pid
  wait_window Velmora 10000 || fail "no window titled Velmora" "$(head -c 400 "$log")"
  local window=$window_id
  wait_battle 10000 "$window" || flaw "no moving battle in the window: $shot_text"
  if [ -n "$resize" ]; then
    # Grown by half each way: the new area shows the battle too.
    xdotool windowsize "$window" 768 432
    wait_drawn 5000 "$window" 520 300 240 120 ||
      flaw "the grown part is not drawn: $shot_text"
  fi
  case $ending in
    escape|q)
      # The key goes to the window under the pointer (no window manager).
      xdotool mousemove --window "$window" 20 20
      xdotool key "$([ "$ending" = q ] && echo q || echo Escape)" ;;
    close) "$helper" close "$window" ;;
  esac
  finish "$pid" "$log" "the $ending"
  judge
}

# case_show INPUT... (xdotool arguments): Show mode ends with 0 on the input,
# sent as real input; with "key", it first keeps running a second without
# input, still drawing.
case_show() {
  use_display
  local log=$case_dir/velmora.log failed=0 details=()
  xdotool mousemove 500 400
  start_bg "$log" "$velmora" --fullscreen
  local pid=$bg_pid
  wait_battle 10000 root 0 0 1024 768 || flaw "no moving battle on the screen: $shot_text"
  if [ "$1" = key ]; then
    local before=$shot_hash
    sleep 1
    shot root
    running "$pid" || flaw "ended without input"
    [ "$shot_hash" != "$before" ] || flaw "the picture stopped"
  fi
  xdotool "$@"
  finish "$pid" "$log" "xdotool $*"
  [ "$failed" = 0 ] && note "ended ${exit_ms} ms after the input"
  judge
}

# case_window ENDING [VIA]: a window handed over by --window-id or
# XSCREENSAVER_WINDOW is drawn into at five times its size below 400
# pixels, followed when resized, left with 0 when destroyed or told to stop
# (ENDING: destroy, or a signal's name). VIA: how the window is handed
# over: --window-id (the default), the variable as a daemon sets it
# ("environment"), as a locker does ("locker": -root, the id in decimal) and
# as a settings window's preview does ("settings": --root --window-id 0x...,
# the variable set too).
case_window() {
  use_display
  local ending=$1 via=${2:-} log=$case_dir/velmora.log failed=0 details=()
  host_open 320 240
  case $via in
    environment) start_bg "$log" env XSCREENSAVER_WINDOW="$host_id" "$velmora" --root ;;
    locker) start_bg "$log" env XSCREENSAVER_WINDOW="$((host_id))" "$velmora" -root ;;
    settings)
      start_bg "$log" env XSCREENSAVER_WINDOW="$host_id" "$velmora" --root --window-id "$host_id" ;;
    *) start_bg "$log" "$velmora" --window-id "$host_id" ;;
  esac
  local pid=$bg_pid
  wait_battle 10000 "$host_id" || flaw "no moving battle in the window: $shot_text"
  if [ "$via" = settings ]; then
    # A close request for the window, sent to all who listen to it, is its
    # owner's business: Velmora goes on until the owner ends it.
    "$helper" close "$host_id" all
    sleep 0.5
    running "$pid" || flaw "ended on a close request to the host's window"
  fi
  if [ "$ending" = destroy ]; then
    # Resized past its first size: the new part shows the battle too.
    host_say resize 560 300
    wait_drawn 5000 "$host_id" 330 245 230 55 ||
      flaw "the grown part is not drawn: $shot_text"
    host_say destroy
  else
    kill "-$ending" "$pid"
  fi
  finish "$pid" "$log" "$ending"
  if [ "$ending" != destroy ]; then
    # Told to stop, it hands the window back as it found it.
    shot "$host_id"
    [ "$shot_dark" = 0 ] || flaw "the window was not cleared: $shot_text"
  fi
  host_close
  judge
}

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
  "$helper" watch "$host_id" 6000 >"$case_dir/pause-watch.out" 2>&1 &
  watcher=$!
  until grep -q ready "$case_dir/pause-watch.out" || ! running "$watcher"; do sleep 0.02; done
  sleep_until "$stopped" 2000
  c0=$(cpu_ticks "$pid")
  kill -CONT "$pid"
  t0=$(now_ms)
  ( sleep_until "$t0" 1000; cpu_ticks "$pid" >"$case_dir/pause-cpu.out" ) &
  reader=$!
  wait "$watcher"
  wait "$reader"
  after=$(( $(cat "$case_dir/pause-cpu.out") - c0 ))
  watched=$(tail -n 1 "$case_dir/pause-watch.out")
  moved_ms=
  case $watched in
    "changed "*)
      moved_ms=$(( ${watched#changed } - t0 ))
      [ "$moved_ms" -ge 0 ] || details+=("the picture changed while stopped")
      [ "$moved_ms" -le 1000 ] || details+=("the picture moved only ${moved_ms} ms after SIGCONT") ;;
    *) details+=("the picture did not move after SIGCONT: $watched") ;;
  esac
}

case_pause_and_resume() {
  use_display
  local log=$case_dir/velmora.log details=()
  # 400 pixels wide: the battle at the window's own size, cheap enough to
  # keep its pace, so that a burst of frames would show in the CPU time.
  host_open 400 300
  start_bg "$log" env XSCREENSAVER_WINDOW="$host_id" "$velmora" --root
  local pid=$bg_pid
  # On a busy machine Velmora would wait for the CPU more than it uses it,
  # and CPU time would measure the machine: as root, Velmora and the server
  # go ahead of the other programs for the test.
  if [ "$(id -u)" = 0 ] && renice -n -15 -p "$pid" "$main_server" >/dev/null; then
    trap 'renice -n 0 -p "$main_server" >/dev/null; case_end' EXIT
  fi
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
  local failed=0
  finish "$pid" "$log" "SIGTERM"
  host_close
  [ ${#details[@]} = 0 ] || failed=1
  [ "$failed" = 1 ] || note "moving again ${moved_ms} ms after SIGCONT; CPU ticks: $after in the second" \
    "after it, $ordinary in an ordinary second (attempt $attempt)"
  judge
}

# case_unseen HIDE SHOW (host commands, or dpms-off dpms-on): nothing drawn
# that nobody sees: while its window is unmapped or fully covered the battle
# holds still and the program does not wake at all (no ticks: no context
# switch over a second and a half, where playing it runs a little every tick);
# seen again, the window shows the battle at once, all of it (a present of the
# changes alone would leave most of it the host's blue), and it moves on.
# Monitors powered down: the display here has no DPMS, so velmora gets its
# DPMS answers from tools/dpms_standin.c, which reads the power level from a
# file; velmora asks once a second, so it may wake for that (and the round
# trip) and no more, the picture left on the window stays as it was, and the
# battle moves again within a second of the monitors coming back.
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
sight() {  # WORD: a host command, or the monitors' power level
  case $1 in
    dpms-off) echo off >"$case_dir/dpms"; sleep 1.6 ;;
    dpms-on) echo on >"$case_dir/dpms" ;;
    *) host_say "$1"; sleep 0.3 ;;
  esac
}
case_unseen() {
  use_display
  local hide=$1 show=$2 log=$case_dir/velmora.log failed=0 details=() launch=() wakes=2 back=1000
  if [ "$hide" = dpms-off ]; then
    # The stand-in is not built with the sanitizers, so it comes before their
    # runtime in the list of libraries.
    launch=(env LD_PRELOAD="$dpms_standin" VELMORA_DPMS_STANDIN="$case_dir/dpms"
            ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0")
    wakes=6 back=2500
  fi
  host_open 480 270
  start_bg "$log" "${launch[@]}" "$velmora" --window-id "$host_id"
  local pid=$bg_pid playing hidden before=
  wait_battle 10000 "$host_id" || flaw "no moving battle in the window: $shot_text"
  playing=$(run_ms_over "$pid" 1)
  [ "$playing" -ge 2 ] || flaw "it ran only $playing ms in a second of playing"
  sight "$hide"
  [ "$hide" = dpms-off ] && { shot "$host_id"; before=$shot_hash; }
  hidden=$(wakeups_over "$pid" 1.5)
  [ "$hidden" -le "$wakes" ] || flaw "$hidden wake-ups in 1.5 s while unseen"
  if [ -n "$before" ]; then
    shot "$host_id"
    [ "$shot_hash" = "$before" ] || flaw "the picture changed while the monitors were off"
  fi
  running "$pid" || flaw "ended while unseen"
  sight "$show"
  wait_drawn "$back" "$host_id" || flaw "not redrawn when seen again: $shot_text"
  wait_battle $((4000 + back)) "$host_id" || flaw "no moving battle after the pause: $shot_text"
  kill -TERM "$pid"
  finish "$pid" "$log" "SIGTERM"
  host_close
  [ "$failed" = 1 ] || note "playing it ran $playing ms in a second; unseen, it woke $hidden times in 1.5 s"
  judge
}

# --root without a daemon's window draws on the root window itself.
case_root_window() {
  use_display
  local log=$case_dir/velmora.log failed=0 details=()
  start_bg "$log" "$velmora" --root
  local pid=$bg_pid
  wait_battle 10000 root || flaw "no moving battle on the screen: $shot_text"
  kill -TERM "$pid"
  finish "$pid" "$log" "SIGTERM"
  judge
}

# --- displays of the case's own ---------------------------------------------------

# The display goes away under a running program: a message and exit code 1
# at once, no crash, no hang.
case_display_lost() {
  own_xvfb "$case_dir/xvfb.log" -screen 0 640x480x24 || fail "Xvfb did not start"
  local server=$server_pid log=$case_dir/velmora.log
  start_bg "$log" "$velmora" --fullscreen
  local pid=$bg_pid
  wait_battle 10000 root
  stop_own_server "$server"
  wait_exit "$pid" 3000
  [ "$exit_rc" = 1 ] && grep -q '^velmora: lost the connection to the X display$' "$log" &&
    ! grep -Eq 'Sanitizer|runtime error' "$log"
  verdict $? "exit code $exit_rc" "$(head -c 400 "$log")"
}

# case_unusual XVFB-OPTIONS...: displays out of the ordinary: no MIT-SHM
# (plain XPutImage), 16 and 30 bits a pixel (converted pixels).
case_unusual() {
  own_xvfb "$case_dir/xvfb.log" "$@" || fail "Xvfb $* did not start"
  local log=$case_dir/velmora.log failed=0 details=()
  start_bg "$log" "$velmora" --fullscreen
  local pid=$bg_pid
  wait_battle 10000 root || flaw "no moving battle on the screen: $shot_text"
  xdotool mousemove_relative 1 1
  finish "$pid" "$log" "a pointer motion"
  judge
}

# case_depth_8 show|window: 8-bit colour maps are refused with a message.
case_depth_8() {
  own_xvfb "$case_dir/xvfb.log" -screen 0 640x480x8 || fail "Xvfb did not start"
  if [ "$1" = show ]; then
    case_error 1 "no TrueColor visual" -- --fullscreen
  fi
  host_open 200 150
  case_error 1 "has a visual Velmora cannot draw" -- --window-id "$host_id"
}

# Two monitors (Xorg's dummy driver, as root): both show the battle, the
# second a shrunk copy of the first.
case_two_monitors() {
  local why
  why=$(dummy_xorg_missing) && skip "$why"
  own_two_monitors "$case_dir/xorg" ||
    fail "Xorg with two monitors did not start" "$(tail -n 5 "$case_dir/xorg/xorg.out" "$case_dir/xorg/xrandr.log")"
  local failed=0 details=() log=$case_dir/velmora.log w=$case_dir
  start_bg "$log" "$velmora" --fullscreen
  local pid=$bg_pid
  # The primary is DUMMY0 at 800,0; the second monitor is 800x600 at 0,0.
  wait_battle 10000 root 800 0 1024 768 || flaw "primary: $shot_text"
  wait_battle 10000 root 0 0 800 600 || flaw "second monitor: $shot_text"
  # The second monitor is the first one shrunk: compared with a box-filtered
  # copy of the primary, by normalized cross-correlation (1 is identical).
  # A reading may fall between the two puts of one frame; the best of three.
  local best=0 i ncc
  for i in 1 2 3; do
    import -window root "$w/two.png" 2>/dev/null
    convert "$w/two.png" -crop 1024x768+800+0 +repage -filter box -resize '800x600!' \
      "$w/primary-small.png"
    convert "$w/two.png" -crop 800x600+0+0 +repage "$w/second.png"
    ncc=$(compare -metric NCC "$w/primary-small.png" "$w/second.png" null: 2>&1)
    awk -v a="$ncc" -v b="$best" 'BEGIN { exit !(a + 0 > b + 0) }' && best=$ncc
  done
  # Against the shrunk primary turned upside down the same measure stays far
  # lower: it tells pictures apart.
  convert "$w/primary-small.png" -flip "$w/flipped-small.png"
  local flipped; flipped=$(compare -metric NCC "$w/flipped-small.png" "$w/second.png" null: 2>&1)
  awk -v a="$best" 'BEGIN { exit !(a + 0 >= 0.8) }' ||
    flaw "second monitor vs shrunk primary: NCC $best"
  awk -v a="$flipped" 'BEGIN { exit !(a + 0 < 0.6) }' ||
    flaw "the comparison does not tell: upside-down copy NCC $flipped"
  xdotool mousemove_relative 1 1
  finish "$pid" "$log" "a pointer motion"
  note "second monitor against the shrunk primary: NCC $best (upside down: $flipped)"
  judge
}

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
case_monitors_change() {
  local why
  why=$(dummy_xorg_missing) && skip "$why"
  own_two_monitors "$case_dir/xorg" ||
    fail "Xorg with two monitors did not start" "$(tail -n 5 "$case_dir/xorg/xorg.out" "$case_dir/xorg/xrandr.log")"
  local failed=0 details=() log=$case_dir/velmora.log
  # The pointer rests where the screen ends once the second monitor is off:
  # the server moves it then, which is no input and must not end the run.
  xdotool mousemove 1300 400
  start_bg "$log" "$velmora" --fullscreen
  local pid=$bg_pid step geometry w h x y
  for step in start off on primary-left; do
    case $step in
      off) xrandr --output DUMMY1 --off ;;
      on) xrandr --output DUMMY1 --mode "$second_monitor_mode" --left-of DUMMY0 ;;
      primary-left) xrandr --output DUMMY1 --primary ;;
    esac
    wait_windows_match 10000 || flaw "second monitor $step: $windows_text"
    # Every monitor shows the moving battle.
    for geometry in $(monitor_geometries); do
      IFS='x+' read -r w h x y <<<"$geometry"
      wait_battle 5000 root "$x" "$y" "$w" "$h" ||
        flaw "second monitor $step, on $geometry: $shot_text"
    done
    running "$pid" || { flaw "ended when the second monitor went $step"; break; }
  done
  xdotool key x
  finish "$pid" "$log" "a key"
  judge
}

# --- the Debian package -----------------------------------------------------------

# case_package_build: the fixture "x11_package": the package built as
# tools/linux_package.sh builds it, its path kept in <work>/package.sh.
case_package_build() {
  local log=$case_dir/package.log deb
  bash "$repo/tools/linux_package.sh" --build-root "$package_root" >"$log" 2>&1 ||
    fail "tools/linux_package.sh failed" "$(tail -n 20 "$log")"
  deb=$(tail -n 1 "$log")
  [ -f "$deb" ] || fail "no package: $deb"
  printf 'deb=%q\n' "$deb" >"$work/package.sh"
  pass "$(basename "$deb")"
}

# use_package: the package the fixture built; sets deb.
use_package() {
  [ -f "$work/package.sh" ] || fail "no package: the fixture test 'x11 package: build' makes it"
  # shellcheck disable=SC1091
  . "$work/package.sh"
}

# case_package_install: the fixture "x11_installed": the package installed
# with apt, its files where the hosts look for them, its dependencies those of
# a program linked with libX11 and libXss.
case_package_install() {
  [ "$(id -u)" = 0 ] || skip "installing a package needs root"
  use_package
  rm -f "$work/installed"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >"$case_dir/apt.log" 2>&1 ||
    fail "$(tail -n 5 "$case_dir/apt.log")"
  touch "$work/installed"
  local missing=() f
  for f in /usr/libexec/xscreensaver/velmora /usr/share/xscreensaver/config/velmora.xml \
           /usr/share/applications/velmora.desktop /usr/bin/velmora \
           /usr/share/applications/screensavers/velmora.desktop /usr/share/man/man6/velmora.6x.gz \
           /usr/share/doc/velmora/copyright /usr/share/doc/velmora/changelog.gz; do
    [ -e "$f" ] || missing+=("$f")
  done
  local depends; depends=$(dpkg-query -W -f='${Depends}' velmora)
  note "Depends: $depends"
  [ ${#missing[@]} = 0 ] && [[ $depends == *libx11-6* && $depends == *libxss1* ]] &&
    [ "$(/usr/bin/velmora --version)" = "velmora $(dpkg-query -W -f='${Version}' velmora)" ]
  verdict $? "missing: ${missing[*]:-none}" "Depends: $depends"
}

# case_package_remove: its cleanup: removed with apt, nothing left behind
# of the programs.
case_package_remove() {
  [ -f "$work/installed" ] || skip "the package was not installed by the suite"
  rm -f "$work/installed"
  DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq velmora >"$case_dir/apt.log" 2>&1 &&
    [ ! -e /usr/libexec/xscreensaver/velmora ] && [ ! -e /usr/bin/velmora ]
  verdict $? "$(tail -n 5 "$case_dir/apt.log")"
}

# The installed package under the real xscreensaver daemon: the daemon (as an
# unprivileged user: it runs no programs as root) starts velmora on its own
# window when activated and ends it when deactivated.
case_xscreensaver_daemon() {
  [ "$(id -u)" = 0 ] || skip "needs root: the installed package, a user of its own"
  command -v xscreensaver >/dev/null || skip "xscreensaver not installed"
  [ -x /usr/libexec/xscreensaver/velmora ] || fail "the package is not installed"
  use_display
  local failed=0 details=() t0 user=velmora-saver-test
  remove_user() { pkill -KILL -u "$user" 2>/dev/null; userdel -r "$user" >/dev/null 2>&1; }
  remove_user
  useradd -m "$user" || fail "useradd $user failed"
  at_end+=(remove_user)
  local home; home=$(getent passwd "$user" | cut -d: -f6)
  printf '%s\n' 'mode: one' 'selected: 0' 'lock: False' 'splash: False' 'fade: False' \
    'unfade: False' 'programs: velmora --root \n' >"$home/.xscreensaver"
  chown "$user" "$home/.xscreensaver"
  as_user() { runuser -u "$user" -- env HOME="$home" DISPLAY="$DISPLAY" "$@"; }
  start_bg "$case_dir/xscreensaver.log" runuser -u "$user" -- env HOME="$home" DISPLAY="$DISPLAY" \
    xscreensaver -no-splash -verbose
  local daemon=$bg_pid
  t0=$(now_ms)
  until as_user xscreensaver-command -time >/dev/null 2>&1 || [ $(( $(now_ms) - t0 )) -gt 10000 ]; do
    sleep 0.1
  done
  as_user xscreensaver-command -activate >/dev/null 2>&1 || flaw "-activate failed"
  local hack=
  t0=$(now_ms)
  until hack=$(pgrep -u "$user" -x velmora | head -n 1) && [ -n "$hack" ] ||
        [ $(( $(now_ms) - t0 )) -gt 10000 ]; do
    sleep 0.05
  done
  [ -n "$hack" ] || fail "the daemon did not start velmora" "$(tail -n 5 "$case_dir/xscreensaver.log")"
  # As long as the other hosts' cases give it: on a busy machine the daemon
  # and a program just installed can take more than 10 s.
  wait_battle 15000 root || flaw "no moving battle on the screen: $shot_text"
  grep -q 'forked "velmora --root"' "$case_dir/xscreensaver.log" ||
    flaw "the daemon's log does not show velmora --root"
  as_user xscreensaver-command -deactivate >/dev/null 2>&1
  # Ended means gone or a zombie: the daemon's helper that started it ends at
  # the same time, and reaping the orphan is up to whatever runs as pid 1.
  t0=$(now_ms)
  while alive "$hack" && [ $(( $(now_ms) - t0 )) -lt 10000 ]; do sleep 0.02; done
  ! alive "$hack" || flaw "velmora still runs after -deactivate"
  note "velmora ended $(( $(now_ms) - t0 )) ms after -deactivate"
  as_user xscreensaver-command -exit >/dev/null 2>&1
  wait_exit "$daemon" 5000
  [ "$failed" = 0 ] || details+=("$(grep -i velmora "$case_dir/xscreensaver.log" | tail -n 5)")
  judge
}
