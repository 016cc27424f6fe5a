# Sourced by the scripts that drive programs on a private X display (the X11
# and Wine suites, the benchmarks through tools/windows/xwine.sh): X servers
# on free display numbers, programs with deadlines, and windows by title.
#   . tools/xtest.sh
# The functions set globals for their callers.
# shellcheck shell=bash disable=SC2034

now_ms() { local t=${EPOCHREALTIME/./}; echo $((t / 1000)); }

# sleep_until START_MS OFFSET_MS: sleeps until OFFSET_MS after START_MS.
sleep_until() {
  local left=$(( $1 + $2 - $(now_ms) ))
  [ "$left" -gt 0 ] && sleep "$(printf '%d.%03d' $((left / 1000)) $((left % 1000)))"
  return 0
}

# --- X servers ------------------------------------------------------------------

# x_display_taken N: true when display :N has a server, or the lock file or
# socket that one left behind.
x_display_taken() { [ -e "/tmp/.X$1-lock" ] || [ -e "/tmp/.X11-unix/X$1" ]; }

# start_x_server FIRST LAST LOG PROGRAM ARGS...: starts the X server PROGRAM
# on the first free display number from FIRST to LAST (the number goes last
# on its command line), its output in LOG, and waits up to 10 s until it
# answers; exports DISPLAY and sets server_pid. The server keeps running
# after the caller ends.
start_x_server() {
  local first=$1 last=$2 log=$3
  shift 3
  local n t0 pid owner
  for n in $(seq "$first" "$last"); do
    x_display_taken "$n" && continue
    "$@" ":$n" </dev/null >"$log" 2>&1 &
    pid=$!
    t0=$(now_ms)
    while [ $(( $(now_ms) - t0 )) -lt 10000 ] && kill -0 "$pid" 2>/dev/null; do
      # Another server may have taken the number since it looked free; the
      # lock file names the server that holds it.
      owner=
      read -r owner 2>/dev/null <"/tmp/.X$n-lock" || true
      if [ "$owner" = "$pid" ] && xdpyinfo -display ":$n" >/dev/null 2>&1; then
        server_pid=$pid
        export DISPLAY=:$n
        return 0
      fi
      sleep 0.05
    done
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  echo "no X server could be started ($*); see $log" >&2
  return 1
}

# --- programs -------------------------------------------------------------------

# running PID: true while the process lives.
running() { kill -0 "$1" 2>/dev/null; }

# wait_exit PID LIMIT_MS: waits up to LIMIT_MS for the process to end; sets
# exit_rc (its exit code, or "running") and exit_ms (time waited).
wait_exit() {
  local pid=$1 limit=$2 t0; t0=$(now_ms)
  while running "$pid" && [ $(( $(now_ms) - t0 )) -lt "$limit" ]; do sleep 0.02; done
  exit_ms=$(( $(now_ms) - t0 ))
  if running "$pid"; then
    exit_rc=running
  else
    exit_rc=0
    wait "$pid" || exit_rc=$?
  fi
}

# wait_window TITLE LIMIT_MS: waits for a mapped X window with exactly that
# title; sets window_id.
wait_window() {
  local title=$1 limit=$2 t0; t0=$(now_ms)
  window_id=
  while [ $(( $(now_ms) - t0 )) -lt "$limit" ]; do
    window_id=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -n 1 || true)
    [ -n "$window_id" ] && return 0
    sleep 0.05
  done
  return 1
}
