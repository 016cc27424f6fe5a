# Helpers for the Wine end-to-end tests; sourced by tests/wine/run.sh.
# A private virtual X display, a private Wine prefix in the build tree, real
# X input, screenshots, and PASS/FAIL/SKIP bookkeeping.

passed=0
failed=0
skipped=0

pass() { passed=$((passed + 1)); echo "PASS $1"; }
fail() {
  failed=$((failed + 1)); echo "FAIL $1"
  shift
  local line
  for line in "$@"; do echo "     $line"; done
}
skip() { skipped=$((skipped + 1)); echo "SKIP $1${2:+ ($2)}"; }
# verdict NAME STATUS [DETAIL...]: PASS when STATUS is 0, else FAIL with details.
verdict() {
  local name=$1 status=$2
  shift 2
  if [ "$status" = 0 ]; then pass "$name"; else fail "$name" "$@"; fi
}

note() { echo "     $*"; }

now_ms() { local t=${EPOCHREALTIME/./}; echo $((t / 1000)); }

# --- the virtual display and the Wine prefix ---------------------------------

xvfb_pid=
wine_server=

# Starts Xvfb on a free display number and exports DISPLAY.
start_xvfb() {
  local fdfile=$work/display
  rm -f "$fdfile"
  Xvfb -displayfd 7 -screen 0 1280x720x24 -nolisten tcp -nolisten unix-abstract \
    7>"$fdfile" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  local i
  for i in $(seq 100); do
    [ -s "$fdfile" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || { cat "$work/xvfb.log" >&2; return 1; }
    sleep 0.1
  done
  [ -s "$fdfile" ] || { echo "Xvfb did not start" >&2; return 1; }
  export DISPLAY=:$(head -n 1 "$fdfile")
  for i in $(seq 50); do
    xdpyinfo >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "display $DISPLAY does not answer" >&2
  return 1
}

# Picks the Wine loaders. /usr/bin/wine prefers the 32-bit loader, which a
# machine without 32-bit Linux support cannot run, so each bitness gets its
# own loader.
find_wine() {
  wine32_loader=/usr/lib/wine/wine
  wine64_loader=/usr/lib/wine/wine64
  [ -x "$wine64_loader" ] || wine64_loader=$(command -v wine64 || command -v wine || true)
  [ -x "$wine32_loader" ] || wine32_loader=$(command -v wine || true)
  wine_server=/usr/lib/wine/wineserver
  [ -x "$wine_server" ] || wine_server=$(command -v wineserver)
  [ -n "$wine64_loader" ] && [ -n "$wine_server" ]
}

# Creates the prefix once (kept in the build tree), then keeps one wineserver
# running for the whole suite so that each program starts quickly.
start_wine() {
  export WINEPREFIX=$build_root/wine-prefix
  # Wine wants a home folder; a bare environment may have none.
  [ -n "${HOME:-}" ] || export HOME=$build_root/wine-home
  mkdir -p "$HOME"
  export WINEDEBUG=-all
  # No Mono or Gecko installer prompts: the tests need neither.
  export WINEDLLOVERRIDES="mscoree,mshtml="
  if [ ! -f "$WINEPREFIX/.velmora-ready" ]; then
    local t0; t0=$(now_ms)
    rm -rf "$WINEPREFIX"
    if ! "$wine64_loader" wineboot -i >"$work/wineboot.log" 2>&1; then
      cat "$work/wineboot.log" >&2
      return 1
    fi
    "$wine_server" -w
    touch "$WINEPREFIX/.velmora-ready"
    note "created the Wine prefix in $(( $(now_ms) - t0 )) ms"
  fi
  "$wine_server" -p
  # The server starts in the background; make sure it serves before timing anything.
  "$wine64_loader" cmd /c exit 0 >/dev/null 2>&1 || true
}

stop_all() {
  if [ -n "${WINEPREFIX:-}" ] && [ -n "$wine_server" ]; then
    "$wine_server" -k >/dev/null 2>&1 || true
    "$wine_server" -w >/dev/null 2>&1 || true
  fi
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
}

# The Windows path of a Unix path (Wine maps / to drive Z:).
win_path() { local p=$1; echo "Z:${p//\//\\}"; }

# --- running programs --------------------------------------------------------

# run_wine LOADER TIMEOUT_S LOG PROGRAM ARGS...: runs to the end or the
# timeout; sets run_rc (124 on timeout) and run_ms.
run_wine() {
  local loader=$1 limit=$2 log=$3; shift 3
  local t0; t0=$(now_ms)
  run_rc=0
  timeout -k 2 "$limit" "$loader" "$@" >"$log" 2>&1 || run_rc=$?
  run_ms=$(( $(now_ms) - t0 ))
}

# start_wine_bg LOADER LOG PROGRAM ARGS...: starts in the background; sets bg_pid.
start_wine_bg() {
  local loader=$1 log=$2; shift 2
  "$loader" "$@" >"$log" 2>&1 &
  bg_pid=$!
  bg_start=$(now_ms)
}

# running PID: true while the process lives.
running() { kill -0 "$1" 2>/dev/null; }

# wait_exit PID LIMIT_MS: waits up to LIMIT_MS for the process to end; sets
# exit_rc (the exit code, or "running") and exit_ms (time waited).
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

# stop_bg PID: ends a program that outlived its test.
stop_bg() {
  if running "$1"; then
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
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
    sleep 0.1
  done
  return 1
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

# --- the screen ----------------------------------------------------------------

screenshot() { import -window root "$1" 2>/dev/null; }

# mean_level FILE [GEOMETRY]: mean grey level, 0..255, of the picture or of a
# WxH+X+Y part of it.
mean_level() {
  local crop=()
  [ -n "${2:-}" ] && crop=(-crop "$2" +repage)
  convert "$1" "${crop[@]}" -colorspace gray -format '%[fx:round(mean*255)]' info:
}

# lit_pixels FILE [GEOMETRY]: number of pixels that are not pure black.
lit_pixels() {
  local crop=()
  [ -n "${2:-}" ] && crop=(-crop "$2" +repage)
  convert "$1" "${crop[@]}" -fill white +opaque black -colorspace gray \
    -format '%[fx:round(mean*w*h)]' info:
}

# colour_pixels FILE COLOUR [GEOMETRY]: number of pixels of exactly that colour.
colour_pixels() {
  local crop=()
  [ -n "${3:-}" ] && crop=(-crop "$3" +repage)
  convert "$1" "${crop[@]}" -fill black +opaque "$2" -fill white -opaque "$2" -colorspace gray \
    -format '%[fx:round(mean*w*h)]' info:
}

# changed_pixels A B: number of pixels in which two same-sized pictures differ.
changed_pixels() {
  local n
  n=$(compare -metric AE "$1" "$2" null: 2>&1 || true)
  echo "${n%% *}"
}

# blank_rect FILE X0 Y0 X1 Y1 OUT: the picture with that rectangle painted black.
blank_rect() {
  convert "$1" -fill black -draw "rectangle $2,$3,$4,$5" "$6"
}
