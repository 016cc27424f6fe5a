# The saver's modes that end at once, and Show mode (/s); sourced by
# tests/e2e_case.sh.
# shellcheck shell=bash disable=SC2154  # globals of the suite file, the session and lib.sh

case_modes_end_at_once() {
  use_saver
  local args problems=()
  for args in "" "/x" "-q" "s" "/"; do
    # shellcheck disable=SC2086
    run_wine "$loader" 20 "$case_dir/mode.log" "$scr" $args
    if [ "$run_rc" != 0 ] || [ "$run_ms" -gt 4000 ]; then
      problems+=("arguments '$args': exit $run_rc after $run_ms ms")
    else
      note "arguments '$args': exit 0 after $run_ms ms"
    fi
  done
  [ ${#problems[@]} -eq 0 ]
  verdict $? "${problems[@]}"
}

# One Show run that several cases judge: the window, the first moving
# pictures, 3 s without input, then a key press. The battle is running once
# the picture moves: the idle baseline is taken before the first frame.
# Start-up (Direct3D on software OpenGL) takes a few seconds here, so the run
# waits for that rather than for the window.
case_show_run() {  # GROUP PATH
  local group=$1
  begin_saver_run "$group" /s 20000 "$2"
  describe "$run_dir/find.log"
  wait_animation "$run_dir/shot" 20000
  record "$group" animation "${animation_why:-yes}"
  record "$group" lit "$animation_lit"
  local moving; moving=$(now_ms)
  # No input since the start, apart from the pointer move that Wine itself
  # makes up when a window is shown under the pointer, which the saver must
  # not count.
  sleep_until "$moving" 3000
  running "$pid" || { record "$group" idle "it ended by itself: $(exit_code_of "$pid")"; pass; }
  record "$group" idle running
  xdotool key a
  wait_exit "$pid" 10000
  record "$group" key "$exit_rc" "$exit_ms"
  pass
}

# judge_show GROUP: the Show run's observations; fails when it had no window.
judge_show() {
  group=$1
  use_saver
  judge_run "$group"
  [ "$(fact "$group" window)" = yes ] ||
    fail "no window titled Velmora within 20 s: $(fact "$group" window)"
}

case_show_fills_screen() {  # GROUP
  judge_show "$1"
  [ "$(find_value "$run_dir/find.log" client)" = "0 0 1280 720" ]
  verdict $? "$(oneline "$run_dir/find.log")"
}

# Neither black nor one flat colour: some lit pixels, not nearly all.
case_show_not_black() {  # GROUP
  judge_show "$1"
  local lit full=$((1280 * 720))
  lit=$(fact "$group" lit)
  [ "${lit:-0}" -gt $((full / 1000)) ] && [ "$lit" -lt $((full * 9 / 10)) ]
  verdict $? "$lit of $full pixels lit in the last screenshot" "$(fact "$group" animation)"
}

case_show_animates() {  # GROUP
  judge_show "$1"
  expect_fact "$group" animation yes
}

case_show_keeps_running() {  # GROUP
  judge_show "$1"
  expect_fact "$group" idle running
}

case_show_key_ends_it() {  # GROUP
  judge_show "$1"
  [ "$(fact "$group" idle)" = running ] || fail "it was not running any more"
  local rc ms
  read -r rc ms <<<"$(fact "$group" key)"
  judge_exit "$rc" "$ms"
}

# A fresh Show run, ended by the input that xdotool makes with the
# arguments once the battle runs.
case_show_input() {
  use_saver
  start_under_wine "$case_dir/saver.log" "$scr" /s
  local pid=$bg_pid
  animation_why="no window"
  if ! wait_window Velmora 20000 || ! wait_animation "$case_dir/shot" 20000; then
    fail "the battle did not start: $animation_why"
  fi
  sleep 1
  running "$pid" || fail "it ended before any input: $(exit_code_of "$pid")"
  xdotool "$@"
  expect_exit "$pid"
}

# Nothing can draw: Direct3D 9 alone is asked for and d3d9.dll is disabled.
# The saver ends at once, cleanly, with 0, rather than run on without a
# picture (the same end as when no memory can be had for a software frame).
case_show_nothing_draws() {
  use_saver
  use_path d3d9
  use_path no-d3d9
  run_wine "$loader" 20 "$case_dir/saver.log" "$scr" /s
  [ "$run_rc" = 0 ] && [ "$run_ms" -le 5000 ]
  verdict $? "exit $run_rc after $run_ms ms"
}
