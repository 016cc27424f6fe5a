# Preview mode (/p <handle>), with preview_host.exe as the window that the
# saver draws into; sourced by tests/e2e_case.sh.
# shellcheck shell=bash disable=SC2154  # globals of the suite file, the session and lib.sh

# One preview run that several cases judge, on the render path PATH. The
# host starts the saver 1.5 s after its own window shows, so that the screen
# can be taken before and after; input 3 s after the start must not end the
# preview; the host lists its children 5 s after the start and is destroyed
# at 6 s.
case_preview_run() {  # GROUP PATH
  local group=$1
  use_saver
  use_path "$2"
  # Wine's X11 trace tells where the software path's drawing goes (parked()).
  [ "$2" = software ] && export WINEDEBUG=-all,trace+x11drv
  begin_run "$group"
  local log=$run_dir/host.log
  start_under_wine "$log" "$host" host --size 152x112 --at 200,150 \
    --start-after 1500 --report-after 5000 --close-after 6000 --wait 5000 \
    -- "$scr_win" /p "{hwnd}"
  local pid=$bg_pid
  wait_for_line "$log" '^client ' 15000 || { record "$group" opened no; pass "no host window"; }
  record "$group" opened yes
  sleep 0.8
  screenshot "$run_dir/before.png"
  wait_for_line "$log" '^started ' 5000 || true
  local started; started=$(now_ms)
  sleep_until "$started" 3000
  xdotool mousemove_relative -- 5 5 key a
  sleep_until "$started" 4000
  screenshot "$run_dir/during.png"
  xwininfo -root -tree >"$run_dir/tree.txt" 2>&1
  sleep_until "$started" 4400
  screenshot "$run_dir/later.png"
  wait_exit "$pid" 20000
  pass
}

# judge_preview GROUP: the preview run's observations: log (the host's), cx
# cy cw ch (its client area on the screen), geometry (the same as WxH+X+Y)
# and child (the host's report of the saver's window); fails when the host
# window did not open.
judge_preview() {
  use_saver
  judge_run "$1"
  log=$run_dir/host.log
  [ "$(fact "$1" opened)" = yes ] || fail "the host window did not open: $(oneline "$log")"
  read -r cx cy cw ch <<<"$(find_value "$log" client)"
  geometry="${cw}x${ch}+${cx}+${cy}"
  child=$(sed -n 's/^child [0-9]* //p' "$log" | head -n 1)
}

# Wine 8 cannot show what a child window draws when its parent belongs to
# another process. An OpenGL (so Direct3D) drawable is parked in an
# off-screen X window, 1x1 at -1,-1; GDI drawing (the software path) gets no
# X drawable at all: x11drv's trace shows the saver's drawing contexts set to
# drawable 0. The picture then exists but cannot be seen. parked PATH sets
# parked_why to the reason, or leaves it empty when the picture was not lost
# that way.
parked() {  # PATH
  parked_why=
  if [ "$1" = software ]; then
    grep -Eq 'SET_DRAWABLE hdc 0x[0-9a-f]+ drawable 0 ' "$log" &&
      parked_why="Wine gives the saver's window inside another process's window no X drawable (x11drv trace: SET_DRAWABLE drawable 0), so nothing drawn there with GDI reaches the screen"
  else
    grep -Eq " ${cw}x${ch}\+0\+0 +\+-1\+-1\$" "$run_dir/tree.txt" &&
      parked_why="Wine keeps the saver's ${cw}x${ch} Direct3D drawable in an off-screen X window, as it does for every OpenGL child of another process's window; nothing of it can be captured"
  fi
  [ -n "$parked_why" ]
}

case_preview_fills_client() {  # GROUP
  judge_preview "$1"
  grep -Eq "^0 0 $cw $ch .*visible=1 own-process=0" <<<"$child"
  verdict $? "host saw: ${child:-no child window}"
}

case_preview_picture_inside() {  # GROUP PATH
  judge_preview "$1"
  local during=$run_dir/during.png magenta lit
  magenta=$(colour_pixels "$during" '#ff00ff' "$geometry")
  lit=$(lit_pixels "$during" "$geometry")
  [ "$magenta" = 0 ] && [ "$lit" -gt 20 ] && pass
  parked "$2" && [ "$magenta" = $((cw * ch)) ] && skip "$parked_why"
  fail "client area $geometry: $magenta pixels of the host's magenta, $lit lit" "screenshot: $during"
}

case_preview_nothing_outside() {  # GROUP
  judge_preview "$1"
  local x1=$((cx + cw - 1)) y1=$((cy + ch - 1)) shot
  for shot in before during later; do
    blank_rect "$run_dir/$shot.png" "$cx" "$cy" "$x1" "$y1" "$case_dir/$shot-outside.png"
  done
  local out1 out2
  out1=$(changed_pixels "$case_dir/before-outside.png" "$case_dir/during-outside.png")
  out2=$(changed_pixels "$case_dir/during-outside.png" "$case_dir/later-outside.png")
  [ "$out1" = 0 ] && [ "$out2" = 0 ]
  verdict $? "$out1 and $out2 pixels changed outside $geometry" \
    "screenshots: $run_dir/before.png $run_dir/during.png $run_dir/later.png"
}

case_preview_animates() {  # GROUP PATH
  judge_preview "$1"
  [ "$(changed_pixels "$run_dir/during.png" "$run_dir/later.png")" -gt 0 ] && pass
  parked "$2" && skip "$parked_why"
  fail "two screenshots 400 ms apart are equal"
}

case_preview_input_ignored() {  # GROUP
  judge_preview "$1"
  [ -n "$child" ] && ! grep -q '^exit [0-9]* -1$' "$log"
  verdict $? "host log: $(oneline "$log")"
}

case_preview_ends_with_host() {  # GROUP
  judge_preview "$1"
  local code ms
  read -r code ms <<<"$(sed -n 's/^exit //p' "$log")"
  [ "$code" = 0 ] && [ "${ms:--1}" -ge 0 ] && [ "${ms:-99999}" -le 2000 ]
  verdict $? "host log: $(oneline "$log")"
}

case_preview_hex_handle() {
  use_saver
  local log=$case_dir/host.log
  run_wine "$loader" 20 "$log" "$host" host --report-after 2000 --close-after 2500 --wait 5000 \
    -- "$scr_win" /p "{hwnd\$}"
  grep -Eq '^child [0-9]+ 0 0 152 112 ' "$log" && grep -q '^exit 0 ' "$log"
  verdict $? "host log: $(oneline "$log")"
}

# Handles that name no window: the saver may not run on without end.
case_preview_no_window() {  # ARGS after /p
  use_saver
  run_wine "$loader" 20 "$case_dir/saver.log" "$scr" /p "$@"
  [ "$run_rc" = 0 ] && [ "$run_ms" -le 5000 ]
  verdict $? "exit $run_rc after $run_ms ms"
}

case_preview_stale_handle() {
  use_saver
  local log=$case_dir/host.log code ms
  run_wine "$loader" 20 "$log" "$host" host --stale --wait 8000 -- "$scr_win" /p "{hwnd}"
  read -r code ms <<<"$(sed -n 's/^exit //p' "$log")"
  [ "$code" = 0 ] && [ "${ms:-99999}" -le 5000 ]
  verdict $? "host log: $(oneline "$log")"
}
