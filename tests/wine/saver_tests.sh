# The saver's end-to-end tests; sourced by tests/wine/run.sh, which has set
# up the display, Wine and the helpers of lib.sh.

# Values read from the host program's "find" report.
find_value() { sed -n "s/^$2 //p" "$1" | head -n 1; }

# describe LOG: the saver's top-level window "Velmora", as the host program sees it.
describe() { run_wine "$loader" 20 "$1" "$host" find Velmora; }

run_saver_tests() {
  local arch=$1 loader=$2
  local dir=$build_root/windows-$arch
  local scr=$dir/Velmora.scr host=$dir/preview_host.exe
  local scr_win; scr_win=$(win_path "$scr")
  local screen_w=1280 screen_h=720

  # Modes that end at once ---------------------------------------------------
  local ok=yes details=() args
  for args in "" "/x" "-q" "s" "/"; do
    # shellcheck disable=SC2086
    run_wine "$loader" 20 "$work/mode.log" "$scr" $args
    if [ "$run_rc" != 0 ] || [ "$run_ms" -gt 4000 ]; then
      ok=no
      details+=("arguments '$args': exit $run_rc after $run_ms ms")
    else
      note "arguments '$args': exit 0 after $run_ms ms"
    fi
  done
  [ "$ok" = yes ]
  verdict "modes: no argument, an unknown letter or a one-letter argument end at once with 0" $? "${details[@]}"

  # Show ---------------------------------------------------------------------
  # The battle is running once the picture moves: the idle baseline is taken
  # before the first frame. Start-up (Direct3D on software OpenGL) takes a few
  # seconds here, so the tests wait for that rather than for the window.
  local log=$work/show.log
  start_wine_bg "$loader" "$log" "$scr" /s
  local pid=$bg_pid
  if ! wait_window Velmora 20000; then
    for t in "show: opens a window over the whole screen" "show: picture not black" \
      "show: picture changes between frames" "show: keeps running without input (3 s)" \
      "show: a key press ends it with 0 within a second"; do
      fail "$t" "no window titled Velmora within 20 s"
    done
    stop_bg "$pid"
  else
    describe "$work/show-find.log"
    [ "$(find_value "$work/show-find.log" client)" = "0 0 $screen_w $screen_h" ]
    verdict "show: opens a window over the whole screen" $? "$(tr '\n' '|' <"$work/show-find.log")"
    if wait_animation "$work/show" 20000; then
      pass "show: picture not black"
      pass "show: picture changes between frames"
    else
      fail "show: picture not black" "$animation_why"
      fail "show: picture changes between frames" "$animation_why"
    fi
    local moving; moving=$(now_ms)
    # No input since the start, apart from the pointer move that Wine itself
    # makes up when a window is shown under the pointer, which the saver
    # must not count.
    sleep_until "$moving" 3000
    if running "$pid"; then
      pass "show: keeps running without input (3 s)"
      xdotool key a
      expect_exit "show: a key press ends it with 0 within a second" "$pid"
    else
      fail "show: keeps running without input (3 s)" "it ended by itself: $(exit_code_of "$pid")"
      fail "show: a key press ends it with 0 within a second" "it was not running any more"
    fi
    stop_bg "$pid"
  fi

  # Each further input ends a fresh run of its own.
  show_input_case() {  # NAME TAG XDOTOOL-ARGS...
    local name=$1 tag=$2
    shift 2
    start_wine_bg "$loader" "$work/show-$tag.log" "$scr" /s
    local spid=$bg_pid
    if wait_window Velmora 20000 && wait_animation "$work/show-$tag" 20000; then
      sleep 1
      if running "$spid"; then
        xdotool "$@"
        expect_exit "$name" "$spid"
      else
        fail "$name" "it ended before any input: $(exit_code_of "$spid")"
      fi
    else
      fail "$name" "the battle did not start: ${animation_why:-no window}"
    fi
    stop_bg "$spid"
  }
  show_input_case "show: a one-pixel mouse move ends it with 0 within a second" mouse \
    mousemove_relative -- 1 0
  show_input_case "show: a mouse click ends it with 0 within a second" click click 1
  show_input_case "show: Shift alone ends it with 0 within a second" shift key shift

  # Preview ------------------------------------------------------------------
  # The host starts the saver 1.5 s after its own window shows, so that the
  # screen can be taken before and after; input 3 s after the start must not
  # end the preview; the host lists its children 5 s after the start and is
  # destroyed at 6 s.
  log=$work/preview.log
  start_wine_bg "$loader" "$log" "$host" host --size 152x112 --at 200,150 \
    --start-after 1500 --report-after 5000 --close-after 6000 --wait 5000 \
    -- "$scr_win" /p "{hwnd}"
  pid=$bg_pid
  local before=$work/preview-0.png during=$work/preview-1.png later=$work/preview-2.png
  if wait_for_line "$log" '^client ' 15000; then
    sleep 0.8
    screenshot "$before"
    wait_for_line "$log" '^started ' 5000 || true
    local started; started=$(now_ms)
    sleep_until "$started" 3000
    xdotool mousemove_relative -- 5 5 key a
    sleep_until "$started" 4000; screenshot "$during"
    xwininfo -root -tree >"$work/preview-tree.txt" 2>&1
    sleep_until "$started" 4400; screenshot "$later"
    wait_exit "$pid" 20000
    stop_bg "$pid"

    local cx cy cw ch
    read -r cx cy cw ch <<<"$(find_value "$log" client)"
    local child; child=$(sed -n 's/^child [0-9]* //p' "$log" | head -n 1)
    grep -Eq "^0 0 $cw $ch .*visible=1 own-process=0" <<<"$child"
    verdict "preview: the saver's window fills the host's client area" $? "host saw: ${child:-no child window}"
    local geometry="${cw}x${ch}+${cx}+${cy}"
    local magenta lit2
    magenta=$(colour_pixels "$during" '#ff00ff' "$geometry")
    lit2=$(lit_pixels "$during" "$geometry")
    # Wine 8 cannot show an OpenGL (so Direct3D) child window whose parent
    # belongs to another process: it parks the drawable in an off-screen X
    # window, 1x1 at -1,-1. The picture then exists but cannot be seen.
    local parked=
    grep -Eq " ${cw}x${ch}\+0\+0 +\+-1\+-1\$" "$work/preview-tree.txt" && parked=yes
    local why_parked="Wine keeps the saver's ${cw}x${ch} Direct3D drawable in an off-screen X window, as it does for every OpenGL child of another process's window; nothing of it can be captured"
    if [ "$magenta" = 0 ] && [ "$lit2" -gt 20 ]; then
      pass "preview: picture inside the client area"
    elif [ -n "$parked" ] && [ "$magenta" = $((cw * ch)) ]; then
      skip "preview: picture inside the client area" "$why_parked"
    else
      fail "preview: picture inside the client area" \
        "client area $geometry: $magenta pixels of the host's magenta, $lit2 lit" "screenshot: $during"
    fi
    local x1=$((cx + cw - 1)) y1=$((cy + ch - 1))
    blank_rect "$before" "$cx" "$cy" "$x1" "$y1" "$work/preview-0-out.png"
    blank_rect "$during" "$cx" "$cy" "$x1" "$y1" "$work/preview-1-out.png"
    blank_rect "$later" "$cx" "$cy" "$x1" "$y1" "$work/preview-2-out.png"
    local out1 out2
    out1=$(changed_pixels "$work/preview-0-out.png" "$work/preview-1-out.png")
    out2=$(changed_pixels "$work/preview-1-out.png" "$work/preview-2-out.png")
    [ "$out1" = 0 ] && [ "$out2" = 0 ]
    verdict "preview: nothing drawn outside the client area" $? "$out1 and $out2 pixels changed outside $geometry" "screenshots: $before $during $later"
    local moved; moved=$(changed_pixels "$during" "$later")
    if [ "$moved" -gt 0 ]; then
      pass "preview: animates"
    elif [ -n "$parked" ]; then
      skip "preview: animates" "$why_parked"
    else
      fail "preview: animates" "two screenshots 400 ms apart are equal"
    fi
    local exit_line; exit_line=$(grep '^exit ' "$log" || true)
    [ -n "$child" ] && ! grep -q '^exit [0-9]* -1$' "$log"
    verdict "preview: input does not end it" $? "host log: $(tr '\n' '|' <"$log")"
    local code ms
    read -r code ms <<<"$(echo "$exit_line" | sed -n 's/^exit //p')"
    [ "$code" = 0 ] && [ "${ms:--1}" -ge 0 ] && [ "${ms:-99999}" -le 2000 ]
    verdict "preview: ends with 0 when the host is destroyed" $? "host log: $(tr '\n' '|' <"$log")"
  else
    stop_bg "$pid"
    for t in "preview: the saver's window fills the host's client area" \
      "preview: picture inside the client area" "preview: nothing drawn outside the client area" \
      "preview: animates" "preview: input does not end it" \
      "preview: ends with 0 when the host is destroyed"; do
      fail "$t" "the host window did not open: $(tr '\n' '|' <"$log")"
    done
  fi

  log=$work/preview-hex.log
  run_wine "$loader" 20 "$log" "$host" host --report-after 2000 --close-after 2500 --wait 5000 \
    -- "$scr_win" /p "{hwnd\$}"
  grep -Eq '^child [0-9]+ 0 0 152 112 ' "$log" && grep -q '^exit 0 ' "$log"
  verdict "preview: handle in \$hex form" $? "host log: $(tr '\n' '|' <"$log")"

  # Handles that name no window: the saver may not run on without end.
  run_wine "$loader" 20 "$work/preview-missing.log" "$scr" /p
  [ "$run_rc" = 0 ] && [ "$run_ms" -le 5000 ]
  verdict "preview: missing handle ends with 0" $? "exit $run_rc after $run_ms ms"
  run_wine "$loader" 20 "$work/preview-zero.log" "$scr" /p 0
  [ "$run_rc" = 0 ] && [ "$run_ms" -le 5000 ]
  verdict "preview: handle 0 ends with 0" $? "exit $run_rc after $run_ms ms"
  log=$work/preview-stale.log
  run_wine "$loader" 20 "$log" "$host" host --stale --wait 8000 -- "$scr_win" /p "{hwnd}"
  read -r code ms <<<"$(sed -n 's/^exit //p' "$log")"
  [ "$code" = 0 ] && [ "${ms:-99999}" -le 5000 ]
  verdict "preview: stale handle ends with 0" $? "host log: $(tr '\n' '|' <"$log")"

  # Settings -----------------------------------------------------------------
  settings_case() {  # NAME ACTION: opens /c, runs ACTION, expects exit 0 within 2 s
    local name=$1 action=$2
    start_wine_bg "$loader" "$work/settings.log" "$scr" /c
    local spid=$bg_pid
    if ! wait_window Velmora 15000; then
      fail "$name" "no window titled Velmora within 15 s"
      stop_bg "$spid"
      return
    fi
    sleep 0.5
    action_why=
    if ! "$action" "$spid"; then
      fail "$name" "$action_why"
      stop_bg "$spid"
      return
    fi
    wait_exit "$spid" 2000
    [ "$exit_rc" = 0 ]
    verdict "$name" $? "after $exit_ms ms: exit $exit_rc"
    stop_bg "$spid"
  }

  settings_look_and_tab() {
    local spid=$1 d=$work/settings-find.log
    describe "$d"
    local sx sy outer ow oh ox oy
    read -r sx sy <<<"$(find_value "$d" screen)"
    read -r ox oy ow oh <<<"$(find_value "$d" outer)"
    local want_x=$(((sx - ow) / 2)) want_y=$(((sy - oh) / 2))
    if [ "$(find_value "$d" client | cut -d' ' -f3-)" = "300 150" ] &&
       [ "$ox $oy" = "$want_x $want_y" ] &&
       [ "$(find_value "$d" owner)" = 0 ] &&
       grep -Eq '^control Static 0 10 20 290 80 .*text=Keine Einstellungen m\\xf6glich!$' "$d" &&
       grep -Eq '^control Button 1 50 110 200 30 .*text=OK$' "$d" &&
       [ "$(grep -c '^control ' "$d")" = 2 ]; then
      pass "settings: window Velmora with its text and OK"
    else
      fail "settings: window Velmora with its text and OK" "expected client 300x150 centred at $want_x,$want_y, no owner, two controls" "$(tr '\n' '|' <"$d")"
    fi
    xdotool key Return
    sleep 0.3
    xdotool key Escape
    sleep 0.7
    if running "$spid"; then
      pass "settings: Enter and Esc do nothing"
    else
      fail "settings: Enter and Esc do nothing" "it ended: $(exit_code_of "$spid")"
      action_why="it ended on Enter or Esc"
      return 1
    fi
    xdotool key Tab
    sleep 0.3
    describe "$d"
    if [ "$(find_value "$d" focus)" != 1 ]; then
      note "after Tab the focus is on: $(find_value "$d" focus)"
    fi
    xdotool key space
  }
  settings_case "settings: Tab then Space ends it with 0" settings_look_and_tab

  settings_click_ok() {
    local d=$work/settings-find.log
    describe "$d"
    local line; line=$(grep '^control Button 1 ' "$d" || true)
    if [ -z "$line" ]; then
      action_why="no OK button: $(tr '\n' '|' <"$d")"
      return 1
    fi
    # control Button 1 X Y W H screen SX SY ...
    local w h bx by
    read -r w h bx by <<<"$(echo "$line" | awk '{print $6, $7, $9, $10}')"
    xdotool mousemove $((bx + w / 2)) $((by + h / 2)) click 1
  }
  settings_case "settings: a click on OK ends it with 0" settings_click_ok

  settings_alt_f4() { xdotool key alt+F4; }
  settings_case "settings: closing the window (Alt+F4) ends it with 0" settings_alt_f4

  log=$work/settings-owned.log
  start_wine_bg "$loader" "$log" "$host" host --wait 5000 -- "$scr_win" "/c:{hwnd}"
  pid=$bg_pid
  if wait_window Velmora 15000; then
    sleep 0.5
    describe "$work/settings-owned-find.log"
    [ "$(find_value "$work/settings-owned-find.log" owner)" = "$(find_value "$log" hwnd)" ]
    verdict "settings: /c:<handle> makes the window owned by it" $? "host: $(find_value "$log" hwnd), window: $(tr '\n' '|' <"$work/settings-owned-find.log")"
    settings_click_ok
  else
    fail "settings: /c:<handle> makes the window owned by it" "no window titled Velmora within 15 s"
  fi
  wait_exit "$pid" 5000
  stop_bg "$pid"
}

# sleep_until START_MS OFFSET_MS: sleeps until OFFSET_MS after START_MS.
sleep_until() {
  local left=$(( $1 + $2 - $(now_ms) ))
  [ "$left" -gt 0 ] && sleep "$(printf '%d.%03d' $((left / 1000)) $((left % 1000)))"
  return 0
}

exit_code_of() {
  local rc
  set +e; wait "$1"; rc=$?; set -e
  echo "exit $rc"
}

# wait_animation PREFIX LIMIT_MS: screenshots every 300 ms until two in a row
# differ and neither is blank or one flat colour; sets animation_why if not.
wait_animation() {
  local prefix=$1 limit=$2 t0 i=0 prev= lit prev_lit=0 changed
  t0=$(now_ms)
  animation_why=
  local full=$((screen_w * screen_h))
  while [ $(( $(now_ms) - t0 )) -lt "$limit" ]; do
    i=$((i + 1))
    screenshot "$prefix-$i.png"
    lit=$(lit_pixels "$prefix-$i.png")
    if [ -n "$prev" ] && [ "$lit" -gt $((full / 1000)) ] && [ "$prev_lit" -gt $((full / 1000)) ] &&
       [ "$lit" -lt $((full * 9 / 10)) ] && [ "$prev_lit" -lt $((full * 9 / 10)) ]; then
      changed=$(changed_pixels "$prev" "$prefix-$i.png")
      if [ "$changed" -gt 0 ]; then
        note "battle running after $(( $(now_ms) - t0 )) ms ($lit lit pixels, $changed changed)"
        return 0
      fi
    fi
    prev=$prefix-$i.png
    prev_lit=$lit
    sleep 0.3
  done
  animation_why="no moving picture within $limit ms (last: $lit lit pixels; screenshots $prefix-*.png)"
  return 1
}

# expect_exit NAME PID: the saver must end with 0 within exit_limit_ms; how
# long it took is told either way.
exit_limit_ms=${VELMORA_WINE_EXIT_LIMIT_MS:-1000}
expect_exit() {
  local name=$1 pid=$2
  wait_exit "$pid" 10000
  if [ "$exit_rc" = 0 ] && [ "$exit_ms" -le "$exit_limit_ms" ]; then
    pass "$name"
    note "ended after $exit_ms ms"
  elif [ "$exit_rc" = running ]; then
    fail "$name" "still running 10 s after the input"
  else
    fail "$name" "ended with exit code $exit_rc after $exit_ms ms (limit $exit_limit_ms ms)"
  fi
}
