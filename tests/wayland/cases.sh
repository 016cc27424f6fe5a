# The cases of the Wayland suite; sourced by tests/e2e_case.sh after lib.sh.
# The session's outputs (tests/wayland/sway.conf): HEADLESS-1, 1280x720 at
# 0,0, and HEADLESS-2, 800x600 device pixels at scale 2 (400x300 in the
# layout) beside it.
# shellcheck shell=bash disable=SC2154,SC2034

primary=HEADLESS-1
secondary=HEADLESS-2
# Where the ordinary window (foot, floating: sway.conf) sits, and a part of
# the primary output it leaves free.
window_area="200 150 480 270"
free_area="700 0 580 720"
# The compositor's own background, seen wherever no surface is.
background='srgb(63,63,63)'
# The ordinary window's colour: one the battle never draws (its explosions
# reach pure white, so a white window cannot be told from them).
window_colour='#ff00ff'
# How long a program may take to show itself: the sanitized build starts
# slowly on a busy machine (7-8 s measured on two shared cores).
start_limit=${VELMORA_WAYLAND_START_MS:-20000}

# need_sway: skips unless sway, grim and wtype are there.
need_sway() {
  local tool
  for tool in sway swaymsg grim wtype swayidle foot wayvnc; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (tools/linux_test.sh installs it)"
  done
}

# use_session: the fixture's sway for the case; skips where it did not start.
use_session() {
  need_sway
  local usable
  usable=$(cat "$work/session/usable" 2>/dev/null) ||
    fail "no Wayland session: the fixture test 'wayland: start' sets it up"
  [ "$usable" = yes ] || skip "$usable"
  use_sway "$work/session"
  running "$sway_pid" || fail "the session's sway ($sway_pid) is gone"
}

# use_private_sway: a sway of the case's own, for cases that change or end
# the compositor.
use_private_sway() {
  need_sway
  local dir=$case_dir/sway
  private_sways+=("$dir")
  start_sway "$dir" || fail "$sway_why"
  session_env
}

# ordinary_window: foot, all window_colour, at window_area (ended with the case).
ordinary_window() {
  start_user "$run_dir/foot.log" foot -o "colors.background=${window_colour#\#}" sleep 600
  wait_window foot "$start_limit" || fail "foot showed no window: $(oneline "$run_dir/foot.log")"
  [ "$window" = "$window_area" ] || fail "foot's window is at $window, not $window_area"
}

# press INPUT: one input through the seat or the virtual keyboard.
press() {
  case $1 in
    motion) as_session swaymsg seat - cursor move 1 1 >/dev/null ;;
    button) as_session swaymsg seat - cursor press button1 >/dev/null
            as_session swaymsg seat - cursor release button1 >/dev/null ;;
    key) as_session wtype a ;;
    escape) as_session wtype -k Escape ;;
    q) as_session wtype q ;;
    close) as_session swaymsg '[title="^Velmora$"]' kill >/dev/null ;;
    *) fail "unknown input $1" ;;
  esac
}

# --- the window -------------------------------------------------------------------

# begin_window: velmora with no option; waits for its window (window);
# sets window_why if it does not come.
begin_window() {
  use_session
  run_log=$case_dir/velmora.log
  start_velmora "$run_log"
  window_why=
  local t0; t0=$(now_ms)
  while ! window=$(window_rect Velmora) || [ -z "$window" ]; do
    if ! running "$pid" || [ $(( $(now_ms) - t0 )) -gt "$start_limit" ]; then
      window_why="no window titled Velmora ($(running "$pid" && echo "still running" ||
        echo ended)); log: $(oneline "$run_log")"
      return 1
    fi
    sleep 0.1
  done
}

# One run of the window judged by several cases: the battle in it, then at
# another size.
case_window_run() {  # GROUP
  local group=$1
  begin_run "$group"
  begin_window || { record "$group" window "$window_why"; pass; }
  record "$group" window yes
  wait_battle "$run_dir/window" "$start_limit" shot_area "$window"
  record "$group" battle "${battle_why:-yes}"
  as_session swaymsg '[title="^Velmora$"]' floating enable, resize set 500 300 >/dev/null
  sleep 0.5
  local rect; rect=$(window_rect Velmora)
  if [ "${rect#* * }" != "500 300" ]; then
    record "$group" resized "the window is $rect after the resize to 500x300"
  else
    wait_battle "$run_dir/resized" "$start_limit" shot_area "$rect"
    # The battle fills the new size: its corners are drawn as well.
    local corner=0 g
    for g in 100x60+0+0 100x60+400+240; do
      [ "$(lit_pixels "$battle_shot" "$g")" -gt 0 ] || corner=$g
    done
    if [ -n "$battle_why" ]; then record "$group" resized "$battle_why"
    elif [ "$corner" != 0 ]; then record "$group" resized "nothing drawn in its corner $corner"
    else record "$group" resized yes; fi
  fi
  pass
}
case_window_is_there() { judge_run "$1"; expect_fact "$1" window yes; }
case_window_battle() { judge_run "$1"; expect_fact "$1" battle yes; }
case_window_resized() { judge_run "$1"; expect_fact "$1" resized yes; }

# A way of ending the window: Escape, q, or closing it.
case_window_ends() {  # INPUT
  begin_window || fail "$window_why"
  sleep 1
  running "$pid" || fail "it ended by itself: $(oneline "$run_log")"
  press "$1"
  judge_exit 0 3000
}

# --- --fullscreen -------------------------------------------------------------------

# begin_fullscreen: velmora --fullscreen over an ordinary window; waits for
# the battle on the primary output (battle_why says if it did not come).
begin_fullscreen() {
  run_log=$case_dir/velmora.log
  start_velmora "$run_log" --fullscreen
  wait_battle "$case_dir/primary" "$start_limit" shot "$primary"
}

# One --fullscreen run judged by several cases: both outputs covered, the
# battle on the first, its shrunk copy at device pixels on the second, and
# then a pointer motion.
case_fullscreen_run() {  # GROUP
  local group=$1
  use_session
  begin_run "$group"
  ordinary_window
  begin_fullscreen
  record "$group" battle "${battle_why:-yes}"
  cp "$battle_shot" "$run_dir/primary.png" 2>/dev/null
  sleep 0.3
  shot "$primary" "$run_dir/primary.png"
  shot "$secondary" "$run_dir/secondary.png"
  local uncovered="" out file
  for out in primary secondary; do
    file=$run_dir/$out.png
    local n; n=$(colour_pixels "$file" "$background")
    [ "$n" -lt 100 ] || uncovered+="$n pixels of the background on the $out output; "
  done
  local x y w h; read -r x y w h <<<"$window_area"
  local shown; shown=$(colour_pixels "$run_dir/primary.png" "$window_colour" "${w}x$h+$x+$y")
  [ "$shown" -lt $((w * h / 100)) ] || uncovered+="$shown pixels of the window's own colour; "
  record "$group" covered "${uncovered:-yes}"
  record "$group" secondary_size "$(identify -format '%wx%h' "$run_dir/secondary.png")"
  # The copy against the picture it copies, both from one capture of the
  # whole layout (at scale 1: the second output at its 400x300), so that the
  # battle has not moved on between them.
  as_session grim -s 1 - >"$run_dir/layout.png" 2>/dev/null
  convert "$run_dir/layout.png" -crop 1280x720+0+0 +repage "$run_dir/layout-primary.png"
  convert "$run_dir/layout.png" -crop 400x300+1280+0 +repage "$run_dir/layout-secondary.png"
  record "$group" mirror "$(mirror_match "$run_dir/layout-primary.png" "$run_dir/layout-secondary.png")"
  record "$group" detail "$(fine_detail "$run_dir/secondary.png")"
  sleep 2
  running "$pid" || { record "$group" motion "it ended by itself: $(oneline "$run_log")"; pass; }
  press motion
  ending 3000
  record "$group" motion "$ended"
  pass
}
case_fullscreen_battle() { judge_run "$1"; expect_fact "$1" battle yes; }
case_fullscreen_covers() { judge_run "$1"; expect_fact "$1" covered yes; }

# The second output shows the first's picture, shrunk, not merely a starry
# picture: it matches it far better than that mirrored.
case_fullscreen_mirror() {
  judge_run "$1"
  local match control
  read -r match control <<<"$(fact "$1" mirror)"
  is_shrunk_copy "$match" "$control"
  verdict $? "likeness to the shrunk first output $match, to it mirrored $control" \
    "($copy_rule); pictures: $run_dir/mirror-*.png"
}

# At scale 2 the picture has detail finer than the compositor's 2x2 blocks:
# drawn in device pixels, not enlarged from the layout's size. Measured on
# the battle's frames shrunk to 800x600: 10-18% drawn at that size, at most
# 8% drawn at 400x300 and enlarged (nearest: 0%, bilinear: 6-8%).
case_fullscreen_device_pixels() {
  judge_run "$1"
  local size detail
  size=$(fact "$1" secondary_size)
  detail=$(fact "$1" detail)
  [ "$size" = 800x600 ] || fail "the second output's picture is $size, not 800x600"
  awk -v d="${detail:-0}" 'BEGIN { exit !(d >= 9) }'
  verdict $? "detail below 2x2 blocks: ${detail}% (at least 9%): $run_dir/secondary.png"
}

case_fullscreen_motion() { judge_run "$1"; ended_with "$1" motion 0; }

# An input ends --fullscreen with 0 (after the start-up's quiet moment).
case_fullscreen_input() {  # INPUT
  use_session
  run_dir=$case_dir
  begin_fullscreen
  [ -z "$battle_why" ] || fail "$battle_why" "log: $(oneline "$run_log")"
  sleep 1
  running "$pid" || fail "it ended by itself: $(oneline "$run_log")"
  press "$1"
  judge_exit 0 3000
}

# --- --wallpaper --------------------------------------------------------------------

case_wallpaper_run() {  # GROUP
  local group=$1
  use_session
  begin_run "$group"
  ordinary_window
  run_log=$run_dir/velmora.log
  start_velmora "$run_log" --wallpaper
  wait_battle "$run_dir/free" "$start_limit" shot_area "$free_area"
  record "$group" battle "${battle_why:-yes}"
  shot "$primary" "$run_dir/primary.png"
  local x y w h; read -r x y w h <<<"$window_area"
  local shown; shown=$(colour_pixels "$run_dir/primary.png" "$window_colour" "${w}x$h+$x+$y")
  if [ -n "$battle_why" ]; then
    record "$group" under "no wallpaper to be under"
  elif [ "$shown" -ge $((w * h * 9 / 10)) ]; then
    record "$group" under yes
  else
    record "$group" under "only $shown of the window's $((w * h)) pixels are its own colour"
  fi
  local input
  for input in motion button key; do press "$input"; sleep 0.3; done
  sleep 2
  if running "$pid"; then
    wait_battle "$run_dir/after" 5000 shot_area "$free_area"
    record "$group" input "${battle_why:-yes}"
  else
    wait_exit "$pid" 0
    record "$group" input "it ended with $exit_rc after the input"
    pass
  fi
  kill -TERM "$pid"
  ending 3000
  record "$group" term "$ended"
  pass
}
case_wallpaper_battle() { judge_run "$1"; expect_fact "$1" battle yes; }
case_wallpaper_under() { judge_run "$1"; expect_fact "$1" under yes; }
case_wallpaper_input() { judge_run "$1"; expect_fact "$1" input yes; }
case_wallpaper_term() { judge_run "$1"; ended_with "$1" term 0; }

# --- swayidle -----------------------------------------------------------------------

# swayidle runs velmora --fullscreen once the session is idle (SIGUSR1 makes
# it so at once); a key ends it with 0.
case_swayidle() {
  use_session
  use_velmora
  local state=$runtime/home/idle-$$
  "${as_user[@]}" mkdir -p "$state"
  # What swayidle runs: velmora, its pid and exit code kept for the case.
  local wrapper=$runtime/bin/idle-$$
  cat >"$wrapper" <<EOF
#!/bin/sh
echo \$\$ >>$state/pids
$velmora_copy --fullscreen >>$state/log 2>&1
echo \$? >>$state/codes
EOF
  chmod 755 "$wrapper"
  start_user "$case_dir/swayidle.log" swayidle -w timeout 1 "$wrapper"
  local idle=$bg_pid
  sleep 0.5
  kill -USR1 "$idle"
  local t0; t0=$(now_ms)
  while [ ! -s "$state/pids" ] && [ $(( $(now_ms) - t0 )) -lt 5000 ]; do sleep 0.1; done
  [ -s "$state/pids" ] || fail "swayidle started nothing: $(oneline "$case_dir/swayidle.log")"
  # The shell that runs velmora lives as long as velmora.
  pid=$(head -n 1 "$state/pids")
  wait_battle "$case_dir/idle" "$start_limit" shot "$primary"
  local why=$battle_why
  press key
  t0=$(now_ms)
  while [ ! -s "$state/codes" ] && [ $(( $(now_ms) - t0 )) -lt 3000 ]; do sleep 0.05; done
  stop_bg "$idle"
  local p
  while read -r p; do kill -TERM "$p" 2>/dev/null || true; done <"$state/pids"
  cp "$state/log" "$case_dir/velmora.log" 2>/dev/null
  [ -z "$why" ] || fail "$why" "log: $(oneline "$case_dir/velmora.log")"
  local code; code=$(head -n 1 "$state/codes" 2>/dev/null)
  [ "$code" = 0 ]
  verdict $? "after the key: ${code:-still running 3 s later}" "log: $(oneline "$case_dir/velmora.log")"
}

# --- outputs come and go ------------------------------------------------------------

# A run on a sway of its own: an output added while --fullscreen runs gets
# the battle's copy; with two removed, the first output's battle goes on; a
# key still ends it with 0.
case_outputs_run() {  # GROUP
  local group=$1
  begin_run "$group"
  use_private_sway
  begin_fullscreen
  [ -z "$battle_why" ] || { record "$group" added "no battle at the start: $battle_why"; pass; }
  as_session swaymsg create_output >/dev/null
  local third; third=$(outputs | awk '$1 != "HEADLESS-1" && $1 != "HEADLESS-2" { print $1 }' | head -n 1)
  if [ -z "$third" ]; then
    record "$group" added "sway made no third output"
  else
    wait_battle "$run_dir/added" "$start_limit" shot "$third"
    record "$group" added "${battle_why:-yes}"
  fi
  as_session swaymsg output "$secondary" disable >/dev/null
  sleep 0.5
  [ -n "$third" ] && as_session swaymsg output "$third" disable >/dev/null
  sleep 1
  if running "$pid"; then
    wait_battle "$run_dir/removed" "$start_limit" shot "$primary"
    record "$group" removed "${battle_why:-yes}"
    press key
    ending 3000
    record "$group" key "$ended"
  else
    wait_exit "$pid" 0
    record "$group" removed "it ended with $exit_rc: $(oneline "$run_log")"
  fi
  pass
}
case_outputs_added() { judge_run "$1"; expect_fact "$1" added yes; }
case_outputs_removed() { judge_run "$1"; expect_fact "$1" removed yes; }
case_outputs_key() { judge_run "$1"; ended_with "$1" key 0; }

# --- the compositor goes, or is not there ----------------------------------------

# The compositor killed under a running velmora: one line, exit code 1, soon.
case_compositor_killed() {  # MODE-ARGUMENT...
  use_private_sway
  run_log=$case_dir/velmora.log
  start_velmora "$run_log" "$@"
  # Every mode shows the battle over the whole first output here.
  wait_battle "$case_dir/before" "$start_limit" shot "$primary" ||
    fail "$battle_why" "log: $(oneline "$run_log")"
  kill -KILL "$sway_pid"
  wait "$sway_pid" 2>/dev/null  # no "Killed" notice from bash
  wait_exit "$pid" 5000
  [ "$exit_rc" = 1 ] && [ "$(lines "$run_log")" = 1 ]
  verdict $? "exit code $exit_rc after $exit_ms ms (want 1 within 5 s)," \
    "$(lines "$run_log") lines (want 1): $(oneline "$run_log")"
}

# No compositor where WAYLAND_DISPLAY points, and no X display: one line,
# exit code 1, at once.
case_no_compositor() {  # MODE-ARGUMENT...
  [ -x "$velmora" ] || skip "velmora is not built ($velmora)"
  local empty; empty=$(mktemp -d /tmp/velmora-wayland.XXXXXX)
  local log=$case_dir/velmora.log t0 rc=0
  t0=$(now_ms)
  env -i PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$empty" WAYLAND_DISPLAY=wayland-0 \
    timeout -k 2 10 "$velmora" "$@" >"$log" 2>&1 </dev/null || rc=$?
  local ms=$(( $(now_ms) - t0 ))
  rmdir "$empty"
  [ "$rc" = 1 ] && [ "$(lines "$log")" = 1 ] && [ "$ms" -lt 3000 ]
  verdict $? "exit code $rc after $ms ms (want 1 within 3 s), $(lines "$log") lines (want 1):" \
    "$(oneline "$log")"
}

# --- compositors without the layer shell: GNOME's (mutter) and weston ----------------

# use_plain_compositor NAME: NAME (weston or mutter) headless with one
# 1280x720 output, which offers no layer shell, as the test user in a runtime
# folder of the case's own; weston's --debug lets weston-screenshooter take
# pictures. mutter runs in a session bus of its own, as it wants one. Sets
# runtime and wayland_display.
use_plain_compositor() {
  local name=$1 server=()
  command -v "$name" >/dev/null || skip "$name is not installed (tools/linux_test.sh installs it)"
  use_test_user || fail "cannot make the user $test_user"
  runtime=$(mktemp -d /tmp/velmora-wayland.XXXXXX)
  compositor_runtime=$runtime
  mkdir -p "$runtime/run" "$runtime/home" "$runtime/bin"
  chmod 755 "$runtime" "$runtime/bin"
  chmod 700 "$runtime/run" "$runtime/home"
  [ "$(id -u)" != 0 ] || chown "$test_user:" "$runtime/run" "$runtime/home"
  wayland_display=wayland-$name swaysock=
  case $name in
    weston)
      server=(weston --backend=headless-backend.so --use-pixman --width=1280 --height=720
        --socket="$wayland_display" --idle-time=0 --debug) ;;
    mutter)
      server=(dbus-run-session -- mutter --no-x11 --headless --wayland
        --virtual-monitor 1280x720 --wayland-display "$wayland_display") ;;
    *) fail "no compositor $name" ;;
  esac
  start_user "$case_dir/$name.log" "${server[@]}"
  local server_pid=$bg_pid t0; t0=$(now_ms)
  while [ ! -S "$runtime/run/$wayland_display" ] && running "$server_pid" &&
        [ $(( $(now_ms) - t0 )) -lt 15000 ]; do
    sleep 0.1
  done
  # dbus-run-session's bus and compositor are stopped with it when the case ends.
  local child
  for child in $(pgrep -P "$server_pid"); do started+=("$child"); done
  [ -S "$runtime/run/$wayland_display" ] ||
    fail "$name did not start: $(tail -n 3 "$case_dir/$name.log" | tr '\n' ' ')"
}

# --wallpaper there: one line saying so, exit code 1, at once.
case_no_layer_shell_wallpaper() {  # COMPOSITOR
  use_plain_compositor "$1"
  run_log=$case_dir/velmora.log
  start_velmora "$run_log" --wallpaper
  wait_exit "$pid" "$start_limit"
  [ "$exit_rc" = 1 ] && [ "$(lines "$run_log")" = 1 ]
  verdict $? "exit code $exit_rc (want 1), $(lines "$run_log") lines (want 1): $(oneline "$run_log")"
}

# plays_there COMPOSITOR ARG...: velmora started with the arguments on the
# compositor, with its Wayland requests in run_log; sets commits once it has
# committed 20 pictures (the battle moving) or start_limit passed.
# Judged on the protocol (WAYLAND_DEBUG): weston 10's headless pixman
# screenshots show this client's surfaces blank white, whatever they hold,
# and mutter offers no screencopy.
plays_there() {
  use_plain_compositor "$1"
  shift
  run_log=$case_dir/velmora.log
  [ -n "${velmora_copy:-}" ] || use_velmora
  start_user "$run_log" env WAYLAND_DEBUG=1 "$velmora_copy" "$@"
  pid=$bg_pid
  local t0; t0=$(now_ms)
  commits=0
  while running "$pid" && [ $(( $(now_ms) - t0 )) -lt "$start_limit" ]; do
    commits=$(grep -c -- '-> wl_surface@[0-9]*\.commit()' "$run_log" || true)
    [ "$commits" -ge 20 ] && break
    sleep 0.2
  done
}
# sent REGEX: true when velmora sent a matching request.
sent() { grep -q -- "-> $1" "$run_log"; }

# --fullscreen there: a full-screen toplevel on the output instead, drawn
# at the output's size and committed again and again as the battle moves.
case_no_layer_shell_fullscreen() {  # COMPOSITOR
  plays_there "$1" --fullscreen
  local why=
  sent 'xdg_toplevel@[0-9]*\.set_fullscreen(wl_output@' || why="no set_fullscreen on the output"
  sent 'wl_shm_pool@[0-9]*\.create_buffer(new id wl_buffer@[0-9]*, 0, 1280, 720, 5120' ||
    why="${why:+$why; }no 1280x720 buffer"
  [ "$commits" -ge 20 ] || why="${why:+$why; }$commits commits (want 20: the battle moving)"
  running "$pid" || why="${why:+$why; }it ended early"
  [ -z "$why" ]
  verdict $? "${why:-full screen, 1280x720, $commits commits}" "log: $run_log"
}

# No option there: an ordinary window titled Velmora, not full screen, in
# which the battle plays.
case_no_layer_shell_window() {  # COMPOSITOR
  plays_there "$1"
  local why=
  sent 'xdg_toplevel@[0-9]*\.set_title("Velmora")' || why="no toplevel titled Velmora"
  ! sent 'xdg_toplevel@[0-9]*\.set_fullscreen' || why="${why:+$why; }it asked for full screen"
  sent 'wl_shm_pool@[0-9]*\.create_buffer(' || why="${why:+$why; }no buffer"
  [ "$commits" -ge 20 ] || why="${why:+$why; }$commits commits (want 20: the battle moving)"
  running "$pid" || why="${why:+$why; }it ended early"
  [ -z "$why" ]
  verdict $? "${why:-a window, $commits commits}" "log: $run_log"
}
