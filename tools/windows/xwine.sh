# Sourced by the Windows benchmark and the Wine tests: a private virtual X
# display, a Wine prefix with one server kept running, Windows programs in the
# background, and screenshots.
#   . tools/windows/xwine.sh
# Sets no traps; whoever starts the display and the server stops them.
# The functions set globals for their callers. The waits for programs and
# windows come from tools/xtest.sh.
# shellcheck shell=bash disable=SC2034

# shellcheck source=../xtest.sh
. "$(dirname "${BASH_SOURCE[0]}")/../xtest.sh"

# find_wine: sets wine32_loader, wine64_loader and wine_server; false when
# Wine is not installed. /usr/bin/wine prefers the 32-bit loader, which a
# machine without 32-bit Linux support cannot run, so each bitness gets its
# own loader.
find_wine() {
  wine32_loader=/usr/lib/wine/wine
  wine64_loader=/usr/lib/wine/wine64
  [ -x "$wine64_loader" ] || wine64_loader=$(command -v wine64 || command -v wine || true)
  [ -x "$wine32_loader" ] || wine32_loader=$(command -v wine || true)
  wine_server=/usr/lib/wine/wineserver
  [ -x "$wine_server" ] || wine_server=$(command -v wineserver || true)
  [ -n "$wine64_loader" ] && [ -n "$wine_server" ]
}

# start_xvfb DIR: starts Xvfb (1280x720, 24 bits) on a display number that is
# free, with its log in DIR; exports DISPLAY and sets xvfb_pid. Xvfb keeps
# running after the caller ends.
start_xvfb() {
  local dir=$1 fdfile=$1/display i
  rm -f "$fdfile"
  Xvfb -displayfd 7 -screen 0 1280x720x24 -nolisten tcp -nolisten unix-abstract \
    7>"$fdfile" </dev/null >"$dir/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for i in $(seq 100); do
    [ -s "$fdfile" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || { cat "$dir/xvfb.log" >&2; return 1; }
    sleep 0.1
  done
  [ -s "$fdfile" ] || { echo "Xvfb did not start" >&2; return 1; }
  DISPLAY=:$(head -n 1 "$fdfile")
  export DISPLAY
  for i in $(seq 50); do
    xdpyinfo >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "display $DISPLAY does not answer" >&2
  return 1
}

# stop_xvfb PID DIR: ends the Xvfb that start_xvfb DIR started, also from
# another shell than the one that started it. A process that is not that Xvfb
# (its output goes elsewhere: the number may have been reused) is left alone.
stop_xvfb() {
  local pid=$1 log=$2/xvfb.log
  [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = Xvfb ] || return 0
  [ "$(readlink "/proc/$pid/fd/1" 2>/dev/null)" = "$(realpath -m "$log")" ] || return 0
  kill "$pid" 2>/dev/null || return 0
  for _ in $(seq 50); do
    [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = Xvfb ] || break
    [ "$(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null)" = Z ] && break
    sleep 0.1
  done
  wait "$pid" 2>/dev/null || true
}

# wine_environment PREFIX HOME: exports what every Wine program of the prefix
# runs with: quiet, and without Mono or Gecko installer prompts.
wine_environment() {
  export WINEPREFIX=$1
  # Wine wants a home folder; a bare environment may have none.
  [ -n "${HOME:-}" ] || export HOME=$2
  mkdir -p "$HOME"
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
}

# start_wineserver LOGDIR: creates the prefix once (some 15 s), then keeps one
# wineserver running for it so that each program starts quickly. Needs
# find_wine and wine_environment first.
start_wineserver() {
  local logs=$1 t0
  if [ ! -f "$WINEPREFIX/.velmora-ready" ]; then
    t0=$(now_ms)
    rm -rf "$WINEPREFIX"
    if ! "$wine64_loader" wineboot -i </dev/null >"$logs/wineboot.log" 2>&1; then
      cat "$logs/wineboot.log" >&2
      return 1
    fi
    "$wine_server" -w
    touch "$WINEPREFIX/.velmora-ready"
    echo "created the Wine prefix $WINEPREFIX in $(( $(now_ms) - t0 )) ms"
  fi
  "$wine_server" -p </dev/null >/dev/null 2>&1
  # The server starts in the background; make sure it serves before timing anything.
  "$wine64_loader" cmd /c exit 0 </dev/null >/dev/null 2>&1 || true
}

# stop_wineserver: ends every program of the prefix and its server.
stop_wineserver() {
  "$wine_server" -k >/dev/null 2>&1 || true
  "$wine_server" -w >/dev/null 2>&1 || true
}

# The Windows path of a Unix path (Wine maps / to drive Z:).
win_path() { local p=$1; echo "Z:${p//\//\\}"; }

# start_wine_bg LOADER LOG PROGRAM ARGS...: starts in the background; sets
# bg_pid and bg_start.
start_wine_bg() {
  local loader=$1 log=$2; shift 2
  "$loader" "$@" </dev/null >"$log" 2>&1 &
  bg_pid=$!
  bg_start=$(now_ms)
}

# stop_bg PID: ends a program that outlived its use.
stop_bg() {
  if running "$1"; then
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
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

screenshot() { import -window root "$1" 2>/dev/null; }
