# Show mode on two monitors of different sizes, and the saver on a display
# scaled to 144 DPI: Xorg with the dummy driver (the fixture "monitors",
# tests/wine/session.sh start-monitors); sourced by tests/e2e_case.sh.
# shellcheck shell=bash disable=SC2154  # globals of the suite file, the session and lib.sh

# apply_monitors: DISPLAY and WINEPREFIX of the monitors session for the
# prefix monitors_kind (96: as the fixture's prefix; 144: scaled to 144 DPI).
apply_monitors() {
  local file=$work/monitors-session.sh
  [ -f "$file" ] || fail "no monitors session: the fixture test 'monitors: start' sets it up"
  # shellcheck disable=SC1090
  . "$file"
  [ "$monitors_usable" = yes ] || skip "$monitors_usable"
  export DISPLAY=$monitors_display
  if [ "$monitors_kind" = 144 ]; then export WINEPREFIX=$prefix_144dpi; else export WINEPREFIX=$prefix_monitors; fi
}

# use_monitors KIND: the Windows programs from now on run on the monitors
# display in the prefix KIND (96 or 144); skips where it could not be set up.
use_monitors() {
  monitors_kind=$1
  use_saver
}

# x_monitors: each monitor of the X screen as WxH+X+Y, the primary first.
x_monitors() {
  xrandr --listmonitors |
    sed -n 's|^ *[0-9]*: +\(\*\{0,1\}\)[^ ]* \([0-9]*\)/[0-9]*x\([0-9]*\)/[0-9]*+\([0-9]*\)+\([0-9]*\).*|\1 \2x\3+\4+\5|p' |
    sort -r | awk '{print $NF}'
}

# x_windows TITLE: each mapped X window with exactly that title, as WxH+X+Y
# on the X screen, sorted.
x_windows() {
  local id
  for id in $(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null); do
    xwininfo -id "$id" | awk '/Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF}
      /Width:/ {w = $NF} /Height:/ {h = $NF} END {print w "x" h "+" x "+" y}'
  done | sort
}

# mirror_match_parts SHOT PRIMARY SECONDARY: mirror_match (tools/lib/pictures.sh)
# of the two monitors' parts of the screenshot, given as WxH+X+Y.
mirror_match_parts() {
  local dir; dir=$(dirname "$1")
  convert "$1" -crop "$2" +repage "$dir/part-primary.png"
  convert "$1" -crop "$3" +repage "$dir/part-secondary.png"
  mirror_match "$dir/part-primary.png" "$dir/part-secondary.png"
}

# One Show run on the two monitors that several cases judge, on the render
# path PATH, in the prefix DPI (96 or 144): the saver's windows against the
# monitors, Wine's own view of the display, the battle on the primary, the
# copy on the secondary, and a key press.
case_monitors_run() {  # GROUP PATH DPI
  local group=$1
  use_monitors "$3"
  use_path "$2"
  begin_run "$group"
  local monitors want
  monitors=$(x_monitors)
  want=$(echo "$monitors" | sort | tr '\n' ' ')
  record "$group" monitors "$want"
  start_under_wine "$run_dir/saver.log" "$scr" /s
  pid=$bg_pid
  # Wine may unmap and map a window again while the saver sets up its
  # device, so one look can miss it: wait until the windows cover the
  # monitors (or the time is up) and record the look that decided.
  local t0 seen; t0=$(now_ms)
  while :; do
    seen=$(x_windows Velmora | tr '\n' ' ')
    [ "$seen" = "$want" ] || [ $(( $(now_ms) - t0 )) -ge 20000 ] && break
    sleep 0.2
  done
  record "$group" windows "$seen"
  run_wine "$loader" 20 "$run_dir/windows.log" "$host" windows Velmora
  record "$group" dpi "$(find_value "$run_dir/windows.log" dpi)"
  local primary secondary
  primary=$(echo "$monitors" | head -n 1)
  secondary=$(echo "$monitors" | sed -n 2p)
  wait_animation "$run_dir/primary" 20000 "$primary"
  record "$group" animation "${animation_why:-yes}"
  record "$group" lit "$animation_lit"
  # A frame later the secondary shows the copy of what the primary shows.
  sleep 0.5
  screenshot "$run_dir/screen.png"
  record "$group" mirror "$(mirror_match_parts "$run_dir/screen.png" "$primary" "$secondary")"
  running "$pid" || { record "$group" key "it ended by itself: $(exit_code_of "$pid")"; pass; }
  xdotool key a
  wait_exit "$pid" 10000
  record "$group" key "$exit_rc" "$exit_ms"
  pass
}

judge_monitors() {  # GROUP DPI
  group=$1
  use_monitors "$2"
  judge_run "$group"
}

# Every monitor is covered by exactly one of the saver's windows, pixel for
# pixel, as the X server places them; at 144 DPI the display must really be
# scaled, as Wine reports it to a DPI-aware program.
case_monitors_cover() {  # GROUP DPI
  judge_monitors "$1" "$2"
  local want=96
  [ "$2" = 144 ] && want=144
  [ "$(fact "$group" dpi)" = "$want" ] ||
    fail "the display is at $(fact "$group" dpi) DPI, not $want: $(oneline "$run_dir/windows.log")"
  [ -n "$(fact "$group" monitors)" ] && [ "$(fact "$group" windows)" = "$(fact "$group" monitors)" ]
  verdict $? "monitors: $(fact "$group" monitors)" "windows: $(fact "$group" windows)" \
    "Wine: $(oneline "$run_dir/windows.log")"
}

case_monitors_battle() {  # GROUP DPI
  judge_monitors "$1" "$2"
  expect_fact "$group" animation yes
}

# The secondary shows the primary's picture shrunk, not just some picture:
# it matches the shrunk primary far better than that picture mirrored.
case_monitors_mirror() {  # GROUP DPI
  judge_monitors "$1" "$2"
  local match control
  read -r match control <<<"$(fact "$group" mirror)"
  is_shrunk_copy "$match" "$control"
  verdict $? "likeness to the shrunk primary $match, to it mirrored $control ($copy_rule)" \
    "pictures: $run_dir/mirror-*.png"
}

case_monitors_key() {  # GROUP DPI
  judge_monitors "$1" "$2"
  local rc ms
  read -r rc ms <<<"$(fact "$group" key)"
  judge_exit "$rc" "$ms"
}
