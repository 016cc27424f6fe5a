# Processes as the scripts see them through /proc: the CPU time a process
# has used and its state. Sourced by the case library (tools/lib/case.sh),
# tools/lib/xtest.sh and the benchmarks:
#   . tools/lib/process.sh
# shellcheck shell=bash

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
