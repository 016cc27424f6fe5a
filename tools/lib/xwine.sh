# Sourced by the Windows benchmark and the Wine tests: a Wine prefix with one
# server kept running, and Windows programs in the background. The X servers,
# the waits for programs and windows and the screenshots come from
# tools/lib/xtest.sh.
#   . tools/lib/xwine.sh
# Sets no traps; whoever starts the display and the server stops them.
# The functions set globals for their callers.
# shellcheck shell=bash disable=SC2034

# shellcheck source=xtest.sh
. "$(dirname "${BASH_SOURCE[0]}")/xtest.sh"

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

# start_wine_bg LOADER LOG PROGRAM ARGS...: start_bg under that Wine loader.
start_wine_bg() {
  local loader=$1 log=$2
  shift 2
  start_bg "$log" "$loader" "$@"
}
