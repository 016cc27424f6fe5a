# The Settings window (/c and /c:<handle>); sourced by tests/wine/case.sh.
# shellcheck shell=bash disable=SC2154  # globals of the suite file, the session and lib.sh

# One Settings run that several cases judge: the window as it opens, Enter
# and Esc, then Tab and Space.
case_settings_run() {  # GROUP
  local group=$1
  begin_saver_run "$group" /c 15000
  sleep 0.5
  describe "$run_dir/find.log"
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

# judge_settings [GROUP]: the Settings run's observations (default: the
# group "settings"); fails when it had no window.
judge_settings() {
  group=${1:-settings}
  use_saver
  judge_run "$group"
  [ "$(fact "$group" window)" = yes ] ||
    fail "no window titled Velmora within 15 s: $(fact "$group" window)"
}

case_settings_window() {
  judge_settings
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

case_settings_enter_esc() {
  judge_settings
  expect_fact "$group" enter-esc running
}

case_settings_tab_space() {
  judge_settings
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
  start_bg "$case_dir/saver.log" "$scr" /c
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
  start_bg "$log" "$host" host --wait 5000 -- "$scr_win" "/c:{hwnd}"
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
