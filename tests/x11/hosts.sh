# The X11 suite's cases of the installed Debian package under the
# screensaver programs of Debian 12, each run end to end as it runs on a
# user's machine: the host itself starts velmora, as a user made for the
# test, on a private X display (tests/x11/CMakeLists.txt lists them):
#
#   case_lintian                    lintian on the package: no error, no warning
#   case_xscreensaver_settings      the settings window's preview pane
#   case_xscreensaver_two_monitors  the daemon on two monitors
#   case_xsecurelock                the locker with velmora as its saver, two monitors
#   case_mate_screensaver           MATE's screensaver with velmora as its theme
#
# The package is the one the fixture "x11_package" built. Every case but
# lintian needs root: it installs the package unless it is installed already
# (the fixture "x11_installed" does; the case then removes it again), and
# makes its own user and X server, removed when it ends.
# shellcheck shell=bash disable=SC1090,SC2154,SC2034

# start_host_case: the case's start: the package the fixture built, the case's
# files in its own folder, and the cleanup below when it ends.
start_host_case() {
  [ -f "$work/package.sh" ] || fail "no package: the fixture test 'x11 package: build' makes it"
  # shellcheck disable=SC1091
  . "$work/package.sh"
  work=$case_dir
  at_end+=(cleanup)
}

hack=/usr/libexec/xscreensaver/velmora
host_user="" home="" package_installed_here=""

# shellcheck disable=SC2317  # run by the trap
# Everything the case started goes, whatever happened: the user's processes
# and the user, the X servers, and the package if the case installed it.
cleanup() {
  exec 2>/dev/null  # no word of the jobs killed here
  local pid
  if [ -n "$host_user" ] && id "$host_user" >/dev/null 2>&1; then
    for pid in $(pgrep -u "$host_user"); do kill -KILL "$pid" 2>/dev/null || true; done
    sleep 0.2
    userdel -r "$host_user" >/dev/null 2>&1 || true
  fi
  stop_own_servers
  for pid in $(jobs -p); do kill -KILL "$pid" 2>/dev/null || true; done
  if [ -n "$package_installed_here" ]; then
    DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq velmora >/dev/null 2>&1 || true
  fi
  wait 2>/dev/null || true
}

# as_root_with_package: skips the case unless it runs as root with
# a package to install, and installs it when it is not installed.
as_root_with_package() {
  if [ "$(id -u)" != 0 ]; then skip "needs root: installs the package, makes a user"; fi
  [ -f "$deb" ] || { fail "no package $deb"; }
  if ! dpkg-query -W -f='${Status}' velmora 2>/dev/null | grep -q 'install ok installed'; then
    if ! DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >"$work/apt.log" 2>&1; then
      fail "the package did not install" "$(tail -n 5 "$work/apt.log")"
    fi
    package_installed_here=1
  fi
}

# make_user NAME: a fresh user whose processes run the host (hosts run no
# screensaver as root); sets host_user and home.
make_user() {
  if id "$1" >/dev/null 2>&1; then
    for pid in $(pgrep -u "$1"); do kill -KILL "$pid" 2>/dev/null || true; done
    userdel -r "$1" >/dev/null 2>&1 || true
  fi
  useradd -m "$1" || { fail "useradd $1 failed"; }
  host_user=$1
  home=$(getent passwd "$host_user" | cut -d: -f6)
  # Local connections from this user to our servers.
  xhost "+si:localuser:$host_user" >/dev/null
}

# as_user COMMAND...: runs it as the test's user with a clean login-like
# environment on our display.
as_user() {
  runuser -u "$host_user" -- env -i HOME="$home" USER="$host_user" LOGNAME="$host_user" \
    PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 DISPLAY="$DISPLAY" "$@"
}

# velmoras: the pids of the user's live velmora processes (no zombies).
velmoras() {
  local pid
  for pid in $(pgrep -u "$host_user" -x velmora); do alive "$pid" && echo "$pid"; done
  return 0
}

# wait_count N LIMIT_MS: waits until exactly N velmora processes live; sets
# found (their pids, sorted).
wait_count() {
  local want=$1 limit=$2 t0; t0=$(now_ms)
  while :; do
    found=$(velmoras | sort -n)
    [ "$(grep -c . <<<"$found")" = "$want" ] && return 0
    [ $(( $(now_ms) - t0 )) -gt "$limit" ] && return 1
    sleep 0.1
  done
}

# proc_args PID / proc_env PID NAME: its command line (spaces between the
# arguments) and one variable of its environment.
proc_args() { tr '\0' ' ' <"/proc/$1/cmdline" | sed 's/ $//'; }
proc_env() { tr '\0' '\n' <"/proc/$1/environ" | sed -n "s/^$2=//p"; }

# The xscreensaver settings that run velmora alone.
write_xscreensaver_settings() {
  printf '%s\n' 'mode: one' 'selected: 0' 'lock: False' 'splash: False' 'fade: False' \
    'unfade: False' 'programs: velmora --root \n' >"$home/.xscreensaver"
  chown "$host_user" "$home/.xscreensaver"
}

# start_daemon: the xscreensaver daemon as the user, answering commands.
start_daemon() {
  as_user xscreensaver -no-splash -verbose >"$work/xscreensaver.log" 2>&1 &
  daemon_pid=$!
  local t0; t0=$(now_ms)
  until as_user xscreensaver-command -time >/dev/null 2>&1; do
    [ $(( $(now_ms) - t0 )) -gt 15000 ] && return 1
    sleep 0.1
  done
}

# toplevel WINDOW: the top-level window that holds WINDOW.
toplevel() {
  local window=$1 parent root
  root=$(xwininfo -root | sed -n 's/^xwininfo: Window id: \(0x[0-9a-f]*\).*/\1/p')
  while parent=$(xwininfo -children -id "$window" | sed -n 's/^ *Parent window id: \(0x[0-9a-f]*\).*/\1/p') &&
        [ -n "$parent" ] && [ "$parent" != "$root" ]; do
    window=$parent
  done
  echo "$window"
}

# ---------------------------------------------------------------------------

case_lintian() {
  start_host_case
  local failed=0 details=() log=$work/lintian.log
  command -v lintian >/dev/null || fail "lintian is not installed"
  # Root is told that lintian would rather not run as root; that line is
  # no finding.
  local rc=0
  lintian --fail-on error,warning "$deb" >"$log" 2>&1 || rc=$?
  if [ "$rc" != 0 ] || grep -Eq '^[EW]: ' "$log"; then
    flaw "lintian exit code $rc" "$(grep -Ev 'root privileges' "$log" | head -n 20)"
  fi
  # What lintian does not look at: the copyright file names what the program
  # links with this machine's versions, and the debug file kept aside fits
  # the packaged program.
  local x=$work/extracted
  dpkg-deb -x "$deb" "$x"
  local package version
  for package in libpng16-16 zlib1g libx11-6; do
    version=$(dpkg-query -W -f='${Version}' "$package:$(dpkg --print-architecture)")
    grep -Fq " $package $version (" "$x/usr/share/doc/velmora/copyright" ||
      flaw "the copyright file does not name $package $version"
  done
  local debug; debug=$(dirname "$deb")/debug/velmora.debug
  if [ -f "$debug" ]; then
    python3 - "$x$hack" "$debug" >"$work/debuglink.log" 2>&1 <<'EOF' || flaw "$(cat "$work/debuglink.log")"
import subprocess, sys, zlib
program, debug = sys.argv[1], sys.argv[2]
sections = subprocess.run(["objdump", "-h", program], capture_output=True, text=True).stdout
if ".debug_info" in sections:
    sys.exit("the packaged program still has debug information")
link = subprocess.run(["objcopy", "--dump-section", ".gnu_debuglink=/dev/stdout", program],
                      capture_output=True).stdout
name = link.split(b"\0")[0].decode()
crc = int.from_bytes(link[-4:], "little")
data = open(debug, "rb").read()
if name != "velmora.debug" or crc != zlib.crc32(data):
    sys.exit(f"the debug link names {name!r} with CRC {crc:#x}, the debug file's is {zlib.crc32(data):#x}")
if b".debug_info" not in subprocess.run(["objdump", "-h", debug], capture_output=True).stdout:
    sys.exit("the debug file holds no debug information")
EOF
  else
    flaw "no debug file at $debug"
  fi
  note "$(lintian --version)"
  judge
}

case_xscreensaver_settings() {
  start_host_case
  as_root_with_package
  local failed=0 details=()
  own_xvfb "$work/xvfb.log" -screen 0 1024x768x24 || { fail "Xvfb did not start"; }
  make_user velmora-settings-test
  write_xscreensaver_settings
  # The settings window talks to a running daemon, as on a desktop.
  start_daemon || { fail "the daemon does not answer" "$(tail -n 5 "$work/xscreensaver.log")"; }
  local t0; t0=$(now_ms)
  as_user xscreensaver-settings >"$work/settings.log" 2>&1 &
  if ! wait_count 1 30000; then
    fail "no velmora in the preview after 30 s" "$(tail -n 5 "$work/settings.log")"
  fi
  local pid=$found settings
  note "the preview started $(( $(now_ms) - t0 )) ms after the settings window"
  settings=$(pgrep -u "$host_user" -f '^xscreensaver-settings' | head -n 1)
  # As the settings window runs it: the entry's command with the pane's id
  # appended, and the same id in the environment.
  local args given variable
  args=$(proc_args "$pid")
  given=$(sed -n 's/.*--window-id \([^ ]*\).*/\1/p' <<<"$args")
  variable=$(proc_env "$pid" XSCREENSAVER_WINDOW)
  note "the settings window ran: $args (XSCREENSAVER_WINDOW=$variable)"
  [ -n "$given" ] && [ $((given)) = $((variable)) ] ||
    flaw "window id $given, XSCREENSAVER_WINDOW $variable"
  local window; window=$(toplevel "$given")
  [ "$window" != "$given" ] || flaw "window $given is not inside the settings window"
  # The pane: the moving battle, read from the pane itself.
  wait_battle 15000 "$given" || flaw "no moving battle in the preview pane: $shot_text"
  import -window "$given" "$work/preview.png" 2>/dev/null
  # Closing the settings window stops the preview with SIGTERM; strace sees
  # the signal arrive and the exit code.
  strace -p "$pid" -e trace=none -e signal=all -o "$work/strace.log" 2>"$work/strace.err" &
  local tracer=$!
  t0=$(now_ms)
  until grep -q attached "$work/strace.err" || [ $(( $(now_ms) - t0 )) -gt 3000 ]; do sleep 0.05; done
  "$helper" close "$window"
  t0=$(now_ms)
  while { [ -n "$settings" ] && alive "$settings"; } || [ -n "$(velmoras)" ]; do
    [ $(( $(now_ms) - t0 )) -gt 10000 ] && break
    sleep 0.05
  done
  note "velmora and the settings window ended $(( $(now_ms) - t0 )) ms after the close"
  wait "$tracer" 2>/dev/null
  [ -z "$(velmoras)" ] || flaw "velmora still runs after the settings window closed"
  [ -z "$settings" ] || ! alive "$settings" || flaw "the settings window did not close"
  grep -Eq "^--- SIGTERM .*si_pid=$settings," "$work/strace.log" ||
    flaw "no SIGTERM from the settings window:" "$(head -c 300 "$work/strace.log")"
  grep -q '^+++ exited with 0 +++$' "$work/strace.log" ||
    flaw "velmora did not end with 0:" "$(tail -n 2 "$work/strace.log")"
  as_user xscreensaver-command -exit >/dev/null 2>&1
  judge
}

case_xscreensaver_two_monitors() {
  start_host_case
  as_root_with_package
  local why; why=$(dummy_xorg_missing) && skip "$why"
  local failed=0 details=()
  own_two_monitors "$work" || { fail "Xorg did not start" "$(tail -n 5 "$work/xorg.out")"; }
  make_user velmora-daemon-test
  write_xscreensaver_settings
  start_daemon || { fail "the daemon does not answer" "$(tail -n 5 "$work/xscreensaver.log")"; }
  as_user xscreensaver-command -activate >/dev/null 2>&1 || flaw "-activate failed"
  local monitors; monitors=$(xrandr --listmonitors | sed -n 's/^Monitors: //p')
  if wait_count "$monitors" 15000; then
    # One window each, handed over in the environment.
    local pid windows=()
    for pid in $found; do windows+=("$(proc_env "$pid" XSCREENSAVER_WINDOW)"); done
    [ "$(printf '%s\n' "${windows[@]}" | sort -u | wc -l)" = "$monitors" ] ||
      flaw "the windows handed over: ${windows[*]}"
    note "one velmora per monitor ($monitors), windows ${windows[*]}"
  else
    flaw "$monitors monitors but velmora processes: $(velmoras | xargs)"
  fi
  local area
  for area in "${two_monitor_areas[@]}"; do
    # shellcheck disable=SC2086
    wait_battle 15000 root $area || flaw "no moving battle on the monitor at $area: $shot_text"
  done
  import -window root "$work/screen.png" 2>/dev/null
  as_user xscreensaver-command -deactivate >/dev/null 2>&1
  local t0; t0=$(now_ms)
  while [ -n "$(velmoras)" ] && [ $(( $(now_ms) - t0 )) -lt 10000 ]; do sleep 0.05; done
  [ -z "$(velmoras)" ] || flaw "velmora still runs after -deactivate"
  note "every velmora ended $(( $(now_ms) - t0 )) ms after -deactivate"
  as_user xscreensaver-command -exit >/dev/null 2>&1
  wait "$daemon_pid" 2>/dev/null
  # The daemon calls a screensaver that ended by itself a crash.
  ! grep -qi 'crash' "$work/xscreensaver.log" ||
    flaw "$(grep -i crash "$work/xscreensaver.log" | head -n 3)"
  judge
}

case_xsecurelock() {
  start_host_case
  as_root_with_package
  local why; why=$(dummy_xorg_missing) && skip "$why"
  local failed=0 details=()
  own_two_monitors "$work" || { fail "Xorg did not start" "$(tail -n 5 "$work/xorg.out")"; }
  make_user velmora-lock-test
  # The test's own authentication: any key unlocks. The machine's real
  # authentication (PAM) is never asked.
  printf '#!/bin/sh\nexit 0\n' >"$home/accept-all"
  chmod 755 "$home/accept-all"
  local t0; t0=$(now_ms)
  as_user env XSECURELOCK_SAVER="$hack" XSECURELOCK_AUTHPROTO="$home/accept-all" \
    XSECURELOCK_NO_COMPOSITE=1 xsecurelock -- sh -c 'touch "$HOME/locked"' >"$work/xsecurelock.log" 2>&1 &
  local locker=$!
  until [ -e "$home/locked" ] || [ $(( $(now_ms) - t0 )) -gt 15000 ]; do sleep 0.05; done
  if [ ! -e "$home/locked" ]; then
    fail "the screen did not lock" "$(tail -n 5 "$work/xsecurelock.log")"
  fi
  note "locked $(( $(now_ms) - t0 )) ms after the start"
  local monitors; monitors=$(xrandr --listmonitors | sed -n 's/^Monitors: //p')
  if wait_count "$monitors" 15000; then
    local pid
    for pid in $found; do
      note "the locker ran: $(proc_args "$pid") (XSCREENSAVER_WINDOW=$(proc_env "$pid" XSCREENSAVER_WINDOW))"
    done
  else
    flaw "$monitors monitors but velmora processes: $(velmoras | xargs)"
  fi
  local area
  for area in "${two_monitor_areas[@]}"; do
    # shellcheck disable=SC2086
    wait_battle 15000 root $area || flaw "no moving battle on the monitor at $area: $shot_text"
  done
  import -window root "$work/locked.png" 2>/dev/null
  # A key asks for authentication, which the test's script grants.
  xdotool key space
  wait_exit "$locker" 15000
  [ "$exit_rc" = 0 ] || flaw "xsecurelock: exit code $exit_rc after the key"
  t0=$(now_ms)
  while [ -n "$(velmoras)" ] && [ $(( $(now_ms) - t0 )) -lt 5000 ]; do sleep 0.05; done
  [ -z "$(velmoras)" ] || flaw "velmora still runs after unlocking"
  ! grep -Eqi 'saver.*(fail|status)' "$work/xsecurelock.log" ||
    flaw "$(grep -Ei 'saver.*(fail|status)' "$work/xsecurelock.log" | head -n 3)"
  judge
}

case_mate_screensaver() {
  start_host_case
  as_root_with_package
  local failed=0 details=()
  own_xvfb "$work/xvfb.log" -screen 0 1024x768x24 || { fail "Xvfb did not start"; }
  make_user velmora-mate-test
  # A private session bus for the user's commands, held open until the end.
  as_user dbus-run-session -- sh -c \
    'echo "$DBUS_SESSION_BUS_ADDRESS" >"$HOME/bus"; until [ -e "$HOME/done" ]; do sleep 0.2; done' \
    >"$work/dbus.log" 2>&1 &
  local t0; t0=$(now_ms)
  until [ -s "$home/bus" ] || [ $(( $(now_ms) - t0 )) -gt 10000 ]; do sleep 0.05; done
  local bus; bus=$(cat "$home/bus" 2>/dev/null)
  [ -n "$bus" ] || { fail "no session bus" "$(cat "$work/dbus.log")"; }
  on_bus() { as_user env DBUS_SESSION_BUS_ADDRESS="$bus" "$@"; }
  # Velmora as the one theme, by the name its .desktop file gives it.
  on_bus gsettings set org.mate.screensaver mode single &&
    on_bus gsettings set org.mate.screensaver themes "['screensavers-velmora']" &&
    on_bus gsettings set org.mate.screensaver lock-enabled false ||
    { fail "gsettings failed"; }
  on_bus mate-screensaver --no-daemon >"$work/mate-screensaver.log" 2>&1 &
  t0=$(now_ms)
  until on_bus mate-screensaver-command --query >/dev/null 2>&1; do
    [ $(( $(now_ms) - t0 )) -gt 20000 ] && { fail "mate-screensaver does not answer"; }
    sleep 0.2
  done
  on_bus mate-screensaver-command --activate >/dev/null 2>&1 || flaw "--activate failed"
  if wait_count 1 15000; then
    local args; args=$(proc_args "$found")
    note "mate-screensaver ran: $args (XSCREENSAVER_WINDOW=$(proc_env "$found" XSCREENSAVER_WINDOW))"
    [ "$args" = "$hack --root" ] || flaw "not the .desktop file's Exec line: $args"
  else
    flaw "velmora processes: $(velmoras | xargs)"
  fi
  wait_battle 15000 root || flaw "no moving battle on the screen: $shot_text"
  import -window root "$work/screen.png" 2>/dev/null
  on_bus mate-screensaver-command --deactivate >/dev/null 2>&1
  t0=$(now_ms)
  while [ -n "$(velmoras)" ] && [ $(( $(now_ms) - t0 )) -lt 10000 ]; do sleep 0.05; done
  [ -z "$(velmoras)" ] || flaw "velmora still runs after --deactivate"
  note "velmora ended $(( $(now_ms) - t0 )) ms after --deactivate"
  on_bus mate-screensaver-command --exit >/dev/null 2>&1
  touch "$home/done"
  judge
}
