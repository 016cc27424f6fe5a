# Programs in the background and what /proc says of them, whatever the
# display: clocks and deadlines, starting and stopping, waiting for an exit
# or a line, and the CPU time a process has used. Sourced by the case
# library (tools/lib/case.sh), tools/lib/xtest.sh, the Wayland sessions and
# the benchmarks:
#   . tools/lib/process.sh
# The functions set globals for their callers.
# shellcheck shell=bash disable=SC2034

now_ms() { local t=${EPOCHREALTIME/./}; echo $((t / 1000)); }

# sleep_until START_MS OFFSET_MS: sleeps until OFFSET_MS after START_MS.
sleep_until() {
  local left=$(( $1 + $2 - $(now_ms) ))
  [ "$left" -gt 0 ] && sleep "$(printf '%d.%03d' $((left / 1000)) $((left % 1000)))"
  return 0
}

# running PID: true while the process lives.
running() { kill -0 "$1" 2>/dev/null; }

# alive PID: running and not a zombie (for processes that are not our children).
alive() {
  local state
  state=$(ps -o stat= -p "$1" 2>/dev/null) || return 1
  [[ $state != Z* ]]
}

# start_bg LOG PROGRAM ARGS...: starts the program in the background, no
# input, its output in LOG; sets bg_pid and bg_start (ms). stop_started ends
# whatever of it still runs.
declare -p started >/dev/null 2>&1 || started=()
start_bg() {
  local log=$1
  shift
  "$@" </dev/null >"$log" 2>&1 &
  bg_pid=$!
  bg_start=$(now_ms)
  started+=("$bg_pid")
}

# stop_bg PID: ends a program that outlived its use: asked first (SIGTERM),
# killed after a second.
stop_bg() {
  running "$1" || return 0
  kill "$1" 2>/dev/null || true
  local t0; t0=$(now_ms)
  while running "$1" && [ $(( $(now_ms) - t0 )) -lt 1000 ]; do sleep 0.02; done
  running "$1" && kill -KILL "$1" 2>/dev/null
  wait "$1" 2>/dev/null || true
}
stop_started() {
  local pid
  for pid in "${started[@]}"; do stop_bg "$pid"; done
  started=()
}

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
    wait "$pid" 2>/dev/null || exit_rc=$?
  fi
}

# wait_for_line FILE REGEX LIMIT_MS: waits until FILE has a matching line.
wait_for_line() {
  local file=$1 regex=$2 limit=$3 t0; t0=$(now_ms)
  while [ $(( $(now_ms) - t0 )) -lt "$limit" ]; do
    grep -Eq "$regex" "$file" 2>/dev/null && return 0
    sleep 0.05
  done
  return 1
}

# --- what /proc says ---------------------------------------------------------


clock_ticks=$(getconf CLK_TCK)

# PID may also name one thread of a process, as PID/task/TID.

# proc_fields PID: sets proc_field to the fields of /proc/PID/stat that come
# after the command's name, which may hold spaces and brackets of its own;
# proc_field[0] is the state (field 3 of the whole line), proc_field[11]
# utime (field 14), proc_field[12] stime (field 15). False when the process
# is gone.
proc_fields() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  # The name ends at the last ')' of the line.
  read -r -a proc_field <<<"${stat##*)}"
}

# cpu_ticks PID: the CPU time the process has used so far (user and system,
# all of its threads), in clock ticks; 0, and false, when it is gone.
cpu_ticks() {
  proc_fields "$1" || { echo 0; return 1; }
  echo $(( proc_field[11] + proc_field[12] ))
}

# cpu_ms PID: the same in milliseconds.
cpu_ms() {
  local ticks status=0
  ticks=$(cpu_ticks "$1") || status=1
  echo $(( ticks * 1000 / clock_ticks ))
  return "$status"
}

# proc_state PID: the process's state letter (R, S, Z, ...); nothing, and
# false, when it is gone.
proc_state() {
  proc_fields "$1" || return 1
  echo "${proc_field[0]}"
}

# wait_nanos PID: nanoseconds the process's main thread has been ready to
# run but waited on a run queue (its schedstat); 0 when it is gone.
wait_nanos() { awk '{ print $2 }' "/proc/$1/schedstat" 2>/dev/null || echo 0; }
