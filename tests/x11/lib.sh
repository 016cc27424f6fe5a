# Helpers of the X11 cases (tests/x11/cases.sh, tests/x11/hosts.sh), sourced
# by tests/e2e_case.sh after the suite file, tools/lib/case.sh (outcomes,
# programs, waits) and tools/lib/xtest.sh (X servers). Here: the suite's own X servers, which
# the case's end stops, screen readings through x11_helper, and the window
# the helper hosts.
# Globals come from the suite file and the session, and are set for the cases.
# shellcheck shell=bash disable=SC2154,SC2034

# --- X servers -------------------------------------------------------------------

# use_display: the display of the fixture "x11" (Xvfb, 1024x768, 24 bits);
# sets main_server.
use_display() {
  [ -f "$work/session.sh" ] || fail "no display: the fixture test 'x11: start' sets it up"
  # shellcheck disable=SC1091
  . "$work/session.sh"
}

# A case's own X servers, "PID LOG" each, stopped when the case ends.
case_servers=()
# own_xvfb LOG [Xvfb options] / own_two_monitors DIR: start_xvfb and
# start_two_monitors for this case alone; export DISPLAY and set server_pid.
own_xvfb() {
  start_xvfb "$@" || return 1
  case_servers+=("$server_pid $1")
}
own_two_monitors() {
  local dir=$1
  server_pid=
  start_two_monitors "$dir"
  local rc=$?
  [ -z "${server_pid:-}" ] || case_servers+=("$server_pid $dir/xorg.out")
  return "$rc"
}
# stop_own_server PID: ends one of them now.
stop_own_server() {
  local entry kept=()
  for entry in "${case_servers[@]}"; do
    if [ "${entry%% *}" = "$1" ]; then stop_x_server "$1" "${entry#* }"; else kept+=("$entry"); fi
  done
  case_servers=("${kept[@]}")
}
suite_end+=(stop_own_servers)
stop_own_servers() {
  local entry
  for entry in "${case_servers[@]}"; do stop_x_server "${entry%% *}" "${entry#* }"; done
  case_servers=()
}

# --- programs ----------------------------------------------------------------------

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

# --- the helper's window, handed over to velmora --------------------------------

# host_open W H: a window of the helper's, which takes commands on its input;
# sets host_id and host_pid.
host_open() {
  local w=$1 h=$2
  rm -f "$case_dir/host.in" "$case_dir/host.out"
  mkfifo "$case_dir/host.in"
  "$helper" host "$w" "$h" <"$case_dir/host.in" >"$case_dir/host.out" 2>&1 &
  host_pid=$!
  started+=("$host_pid")
  exec 7>"$case_dir/host.in"
  local t0; t0=$(now_ms)
  until [ -s "$case_dir/host.out" ] || [ $(( $(now_ms) - t0 )) -gt 5000 ]; do sleep 0.02; done
  host_id=$(head -n 1 "$case_dir/host.out")
  [[ $host_id == 0x* ]] || fail "no host window: $host_id"
}
# host_say COMMAND...: sends a command and waits for its "ok".
host_say() {
  local count; count=$(grep -c '^ok' "$case_dir/host.out")
  echo "$*" >&7
  local t0; t0=$(now_ms)
  until [ "$(grep -c '^ok' "$case_dir/host.out")" -gt "$count" ] || [ $(( $(now_ms) - t0 )) -gt 5000 ]; do
    sleep 0.02
  done
}
host_close() {
  echo quit >&7 2>/dev/null
  exec 7>&-
  wait "$host_pid" 2>/dev/null
}

# finish PID LOG WHAT: after WHAT was done to end the program, expects it to
# end with 0 and a clean log; otherwise sets the caller's failed=1 and adds to
# its details.
finish() {
  local pid=$1 log=$2 what=$3
  wait_exit "$pid" 5000
  [ "$exit_rc" = 0 ] || flaw "exit code $exit_rc after $what"
  clean_log "$log" || flaw "$(head -c 400 "$log")"
  stop_bg "$pid"
}
