# Headless sway sessions for the Wayland suite (tests/wayland/lib.sh) and
# tools/linux_bench.sh; sourced after repo is set.
# sway refuses to run as root, so when the caller is root (as in CI) sway and
# every client run as an unprivileged user made for the suite; otherwise as
# the caller. Programs run from copies in the session's own folder, so that
# the build tree's permissions do not matter.
# shellcheck shell=bash disable=SC2154,SC2034

test_user=${VELMORA_WAYLAND_USER:-velmora-wayland}

# shellcheck source=../../tools/lib/process.sh
. "$repo/tools/lib/process.sh"

# --- the test user ---------------------------------------------------------------

# use_test_user: sets as_user, the command prefix that runs a program as the
# suite's user with a clean environment (the session's variables added by
# as_session); makes the user when running as root and it is missing.
use_test_user() {
  if [ "$(id -u)" != 0 ]; then
    as_user=(env -i)
    return 0
  fi
  if ! id -u "$test_user" >/dev/null 2>&1; then
    useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin \
      "$test_user" || return 1
  fi
  as_user=(setpriv --reuid="$test_user" --regid="$test_user" --clear-groups env -i)
}

# --- sway sessions ---------------------------------------------------------------

# start_sway DIR [CONFIG OUTPUTS]: a headless sway with OUTPUTS outputs set
# up by CONFIG (default: the suite's two, tests/wayland/sway.conf) whose logs
# and facts are in DIR; its runtime folder is a fresh one in /tmp (a socket's
# path must stay short). Writes DIR/session.sh; returns 1 with sway_why set
# when it does not come up.
start_sway() {
  local dir=$1 config=${2:-$repo/tests/wayland/sway.conf} count=${3:-2} t0
  sway_why=
  mkdir -p "$dir"
  use_test_user || { sway_why="cannot make the user $test_user"; return 1; }
  runtime=$(mktemp -d /tmp/velmora-wayland.XXXXXX)
  mkdir -p "$runtime/run" "$runtime/home" "$runtime/bin"
  chmod 755 "$runtime" "$runtime/bin"
  chmod 700 "$runtime/run" "$runtime/home"
  [ "$(id -u)" != 0 ] || chown "$test_user:" "$runtime/run" "$runtime/home"
  install -m 644 "$config" "$runtime/sway.conf"
  "${as_user[@]}" PATH=/usr/bin:/bin HOME="$runtime/home" XDG_RUNTIME_DIR="$runtime/run" \
    WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
    WLR_HEADLESS_OUTPUTS="$count" \
    sway -c "$runtime/sway.conf" >"$dir/sway.log" 2>&1 </dev/null &
  sway_pid=$!
  t0=$(now_ms)
  wayland_display='' swaysock=''
  while [ $(( $(now_ms) - t0 )) -lt 15000 ] && running "$sway_pid"; do
    wayland_display=$(cd "$runtime/run" && find . -maxdepth 1 -name 'wayland-*' -type s | head -n 1)
    swaysock=$(find "$runtime/run" -maxdepth 1 -name 'sway-ipc.*' -type s | head -n 1)
    if [ -n "$wayland_display" ] && [ -n "$swaysock" ] &&
       as_session swaymsg -t get_outputs >/dev/null 2>&1; then
      break
    fi
    sleep 0.1
  done
  wayland_display=${wayland_display#./}
  # Without input devices sway's seat offers clients no pointer, and a
  # keyboard only while wtype runs (its press then arrives inside the
  # keyboard's enter). wayvnc's virtual pointer and keyboard give the seat
  # both from the start, as a desk's devices would; sway's seat commands and
  # wtype then reach clients as real input does. It listens on a socket in
  # the runtime folder only, and captures nothing until a client connects.
  vnc_pid=
  if [ -n "$wayland_display" ] && [ -n "$swaysock" ] && command -v wayvnc >/dev/null; then
    session_env
    "${session_cmd[@]}" wayvnc -u "$runtime/run/vnc" >"$dir/wayvnc.log" 2>&1 </dev/null &
    vnc_pid=$!
    while [ $(( $(now_ms) - t0 )) -lt 15000 ] && running "$vnc_pid" &&
          ! as_session swaymsg -r -t get_seats | grep -q '"capabilities": 3'; do
      sleep 0.1
    done
  fi
  {
    printf 'sway_pid=%q vnc_pid=%q runtime=%q\n' "$sway_pid" "$vnc_pid" "$runtime"
    printf 'wayland_display=%q swaysock=%q\n' "$wayland_display" "$swaysock"
  } >"$dir/session.sh"
  if ! running "$sway_pid"; then
    sway_why="sway ended at start: $(tail -n 3 "$dir/sway.log" | tr '\n' ' ')"
  elif [ -z "$wayland_display" ] || [ -z "$swaysock" ]; then
    sway_why="sway gave no sockets within 15 s: $(tail -n 3 "$dir/sway.log" | tr '\n' ' ')"
  elif [ -z "$vnc_pid" ]; then
    sway_why="no wayvnc, whose virtual pointer and keyboard the input needs"
  elif ! as_session swaymsg -r -t get_seats | grep -q '"capabilities": 3'; then
    sway_why="the seat got no pointer and keyboard from wayvnc: $(tail -n 3 "$dir/wayvnc.log" | tr '\n' ' ')"
  fi
  [ -z "$sway_why" ]
}

# stop_sway DIR: ends the sway of DIR/session.sh and removes its runtime folder.
stop_sway() {
  [ -f "$1/session.sh" ] || return 0
  # shellcheck source=/dev/null
  . "$1/session.sh"
  [ -z "$vnc_pid" ] || stop_bg "$vnc_pid"
  stop_bg "$sway_pid"
  case $runtime in /tmp/velmora-wayland.*) rm -rf "$runtime" ;; esac
  rm -f "$1/session.sh"
}

# use_sway DIR: the sway of DIR/session.sh for the commands from now on.
use_sway() {
  # shellcheck source=/dev/null
  . "$1/session.sh"
  use_test_user
}

# session_cmd: the command prefix that runs a program as the test user in
# the session (no X display: Velmora must find Wayland by itself).
session_env() {
  session_cmd=("${as_user[@]}" PATH=/usr/bin:/bin HOME="$runtime/home"
    XDG_RUNTIME_DIR="$runtime/run" WAYLAND_DISPLAY="$wayland_display" SWAYSOCK="$swaysock"
    LANG=C.UTF-8 ASAN_OPTIONS="${ASAN_OPTIONS:-}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-}")
}
# as_session PROGRAM ARGS...: runs it as the test user in the session.
as_session() { session_env; "${session_cmd[@]}" "$@"; }

# copy_velmora DIR: the built velmora ($velmora) and what lies beside it for
# Wayland copied into DIR, where the test user can run them; sets velmora_copy.
copy_velmora() {
  mkdir -p "$1"
  chmod 755 "$1"
  install -m 755 "$velmora" "$1/velmora"
  local beside; beside=$(dirname "$velmora")/velmora-wayland
  [ ! -f "$beside" ] || install -m 755 "$beside" "$1/velmora-wayland"
  velmora_copy=$1/velmora
}
