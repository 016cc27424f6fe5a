# The Settings window (/c and /c:<handle>); sourced by tests/e2e_case.sh.
# shellcheck shell=bash disable=SC2154  # globals of the suite file, the session and lib.sh

# text_whole SHOT FIND_LOG DX DY: whether each control's text, as the
# screenshot shows it, lies inside its control with room on every side
# (clipped text would be cut at an edge). DX, DY: where the screenshot's
# pixels lie against the window positions the find report gives. Prints
# "whole", or what is wrong.
text_whole() {
  local shot=$1 log=$2 dx=$3 dy=$4 line cls id w h sx sy inset gx gy gw gh ink bw bh bx by
  local problems=()
  while read -r line; do
    # control CLASS ID X Y W H screen SX SY ...
    read -r _ cls id _ _ w h _ sx sy _ <<<"$line"
    inset=0
    [ "$cls" = Button ] && inset=3  # the button's own border is no text
    gx=$((sx + dx + inset)) gy=$((sy + dy + inset)) gw=$((w - 2 * inset)) gh=$((h - 2 * inset))
    convert "$shot" -crop "${gw}x${gh}+${gx}+${gy}" +repage -colorspace gray -threshold 50% \
      -negate "$(dirname "$shot")/text-$id.png"
    ink=$(convert "$(dirname "$shot")/text-$id.png" -format '%[fx:round(mean*w*h)]' info:)
    if [ "${ink:-0}" = 0 ]; then
      problems+=("control $id shows no text")
      continue
    fi
    read -r bw bh bx by <<<"$(convert "$(dirname "$shot")/text-$id.png" -trim -format '%w %h %X %Y' info:)"
    if [ $((bx)) -le 0 ] || [ $((by)) -le 0 ] || [ $((bx + bw)) -ge "$gw" ] || [ $((by + bh)) -ge "$gh" ]; then
      problems+=("control $id: text ${bw}x${bh}${bx}${by} touches the edge of its ${gw}x${gh}")
    fi
  done < <(grep '^control ' "$log")
  if [ ${#problems[@]} -eq 0 ]; then echo whole; else echo "${problems[*]}"; fi
}

# One Settings run that several cases judge: the window as it opens and its
# text on the screen, Enter and Esc, then Tab and Space. DPI: on the monitors
# display in that prefix (monitors.sh), else on the fixture's display.
case_settings_run() {  # GROUP [DPI]
  local group=$1
  [ -z "${2:-}" ] || use_monitors "$2"
  begin_saver_run "$group" /c 15000
  sleep 0.5
  describe "$run_dir/find.log"
  screenshot "$run_dir/window.png"
  # The X window is the client area; the report gives its corner on the
  # Windows screen.
  local client size corner x y
  read -r x y <<<"$(find_value "$run_dir/find.log" client | cut -d' ' -f1-2)"
  client=$(x_windows Velmora | head -n 1)
  size=${client%%+*} corner=${client#*+}
  record "$group" text "$(text_whole "$run_dir/window.png" "$run_dir/find.log" \
    $((${corner%+*} - x)) $((${corner#*+} - y)))"
  # Keys go to the window under the pointer where no window manager runs.
  xdotool mousemove $((${corner%+*} + ${size%x*} / 2)) $((${corner#*+} + ${size#*x} / 2))
  xdotool key Return
  sleep 0.3
  xdotool key Escape
  sleep 0.7
  running "$pid" || { record "$group" enter-esc "it ended: $(exit_code_of "$pid")"; pass; }
  record "$group" enter-esc running
  xdotool key Tab
  sleep 0.3
  describe "$run_dir/find-tab.log"
  [ "$(find_value "$run_dir/find-tab.log" focus)" = 1 ] ||
    note "after Tab the focus is on: $(find_value "$run_dir/find-tab.log" focus)"
  xdotool key space
  wait_exit "$pid" 2000
  record "$group" tab-space "$exit_rc" "$exit_ms"
  pass
}

# judge_settings [GROUP [DPI]]: the Settings run's observations (default:
# the group "settings"); fails when it had no window.
judge_settings() {
  group=${1:-settings}
  [ -z "${2:-}" ] || use_monitors "$2"
  use_saver
  judge_run "$group"
  [ "$(fact "$group" window)" = yes ] ||
    fail "no window titled Velmora within 15 s: $(fact "$group" window)"
}

case_settings_window() {  # [GROUP [DPI]]
  judge_settings "$@"
  local d=$run_dir/find.log sx sy ox oy ow oh
  read -r sx sy <<<"$(find_value "$d" screen)"
  read -r ox oy ow oh <<<"$(find_value "$d" outer)"
  local want_x=$(((sx - ow) / 2)) want_y=$(((sy - oh) / 2))
  [ "$(find_value "$d" client | cut -d' ' -f3-)" = "300 150" ] &&
    [ "$ox $oy" = "$want_x $want_y" ] &&
    [ "$(find_value "$d" owner)" = 0 ] &&
    grep -Eq '^control Static 0 10 20 290 80 .*text=Keine Einstellungen m\\xf6glich!$' "$d" &&
    grep -Eq '^control Button 1 50 110 200 30 .*text=OK$' "$d" &&
    [ "$(grep -c '^control ' "$d")" = 2 ]
  verdict $? "expected client 300x150 centred at $want_x,$want_y, no owner, two controls" \
    "$(oneline "$d")"
}

# The text of every control shows whole on the screen, not cut at an edge.
case_settings_text_whole() {  # [GROUP [DPI]]
  judge_settings "$@"
  expect_fact "$group" text whole
}

case_settings_enter_esc() {  # [GROUP [DPI]]
  judge_settings "$@"
  expect_fact "$group" enter-esc running
}

case_settings_tab_space() {  # [GROUP [DPI]]
  judge_settings "$@"
  [ "$(fact "$group" enter-esc)" = running ] || fail "it ended on Enter or Esc"
  local rc ms
  read -r rc ms <<<"$(fact "$group" tab-space)"
  [ "$rc" = 0 ]
  verdict $? "after $ms ms: exit $rc"
}

# ok_button FIND_LOG: sets ok_x and ok_y, the middle of the OK button on the
# screen as the host's "find" report gives it; false when there is none.
ok_button() {
  local line w h bx by
  line=$(grep '^control Button 1 ' "$1") || return 1
  # control Button 1 X Y W H screen SX SY ...
  read -r w h bx by <<<"$(echo "$line" | awk '{print $6, $7, $9, $10}')"
  ok_x=$((bx + w / 2)) ok_y=$((by + h / 2))
}

# settings_action ACTION: opens /c, runs ACTION, expects exit 0 within 2 s.
case_settings_action() {
  use_saver
  start_under_wine "$case_dir/saver.log" "$scr" /c
  local pid=$bg_pid
  wait_window Velmora 15000 || fail "no window titled Velmora within 15 s"
  sleep 0.5
  case $1 in
    click-ok)
      describe "$case_dir/find.log"
      ok_button "$case_dir/find.log" || fail "no OK button: $(oneline "$case_dir/find.log")"
      xdotool mousemove "$ok_x" "$ok_y" click 1 ;;
    alt-f4) xdotool key alt+F4 ;;
    *) fail "unknown action $1" ;;
  esac
  wait_exit "$pid" 2000
  [ "$exit_rc" = 0 ]
  verdict $? "after $exit_ms ms: exit $exit_rc"
}

case_settings_owned() {
  use_saver
  local log=$case_dir/host.log d=$case_dir/find-owned.log
  start_under_wine "$log" "$host" host --wait 5000 -- "$scr_win" "/c:{hwnd}"
  local pid=$bg_pid
  wait_window Velmora 15000 || fail "no window titled Velmora within 15 s"
  sleep 0.5
  describe "$d"
  local owner host_hwnd
  owner=$(find_value "$d" owner)
  host_hwnd=$(find_value "$log" hwnd)
  # Closed with OK before the verdict: the host waits for the saver, and
  # stopping the host would leave the saver running.
  ok_button "$d" && xdotool mousemove "$ok_x" "$ok_y" click 1
  wait_exit "$pid" 5000
  [ "$owner" = "$host_hwnd" ]
  verdict $? "host: $host_hwnd, window: $(oneline "$d")"
}
