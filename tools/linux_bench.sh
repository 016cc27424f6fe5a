#!/usr/bin/env bash
# What velmora, the Linux program, costs on X11 at 1920x1080: CPU time per
# frame with presenting included against a plain copy of one frame (in the
# same run, as a ratio), also at the saver's pace; resident memory after
# 20,000 frames against after 1,000; the CPU time from the start to the first
# picture sent; the battle's frame alone (RunFrame) against the copy; the
# whole running program's CPU time a tick over a steady run, and the X
# server's; the same on Wayland (a headless sway) beside X11's, with sway's
# own; the same with a second monitor of 2560x1440 (Xorg's dummy
# driver, as root), and while nothing of it can be seen (its window
# unmapped; monitors powered down); and the wall-clock time from its
# launch until the screen shows the first picture; and beside its peers,
# fourteen of xscreensaver's own hacks, at 1920x1080 and 3840x2160.
#
#   tools/linux_bench.sh [--memory-frames N] [--startup-runs N] [--steady-seconds N]
#                        [--peers-only]
#
# A running program's CPU time is read from /proc: its scheduler run time
# (schedstat, in nanoseconds) and the X server's utime + stime, from a few
# seconds after the start over the steady run; a tick is 25 ms of it.
#
# The peers: velmora --root and each hack with its own defaults drawing on
# the root window of the same Xvfb (one per size, black root window), one
# after another; each is given 2 s to start, then its CPU time and the X
# server's are read over 8 s, velmora's over 24 s since its cost moves with
# the battle's moment (tools/lib/process.sh, user + system of all threads),
# and printed as ms a second (with the time a second the program
# waited for a processor, since a busy machine holds heavy hacks back), with
# velmora's rank, the median of the hacks and the targets: velmora at most
# the median and at most a third of each hack that blends over the whole
# screen, and no more at 3840x2160 than at 1920x1080. --peers-only measures
# that alone (about 5 minutes).
#
# A benchmark, not a test: nothing in the test suite calls it. It builds
# optimised into build/bench and starts an Xvfb of its own (1920x1080, 24
# bits, black root window). Start-up: velmora --fullscreen is launched
# while tools/screen_poll.c reads the middle of the screen until it shows the
# starfield; the median of the runs is printed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# Every velmora here plays the same battle (the shell's VELMORA_SEED), so
# that two runs, or two builds, compare; set it to another number for
# another battle.
export VELMORA_SEED=${VELMORA_SEED:-1}
memory_frames=20000
startup_runs=5
steady_seconds=20
peers_only=
while [ $# -gt 0 ]; do
  case $1 in
    --memory-frames) memory_frames=$2; shift 2 ;;
    --startup-runs) startup_runs=$2; shift 2 ;;
    --steady-seconds) steady_seconds=$2; shift 2 ;;
    --peers-only) peers_only=yes; shift ;;
    *) echo "linux_bench.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
# shellcheck source=lib/common.sh
. "$root/tools/lib/common.sh"
# The X server, beside what tools/deps.sh installs for every native build;
# the peers' hacks as Debian ships them.
bash "$root/tools/deps.sh" xvfb xdotool x11-xserver-utils xserver-xorg-core \
  xserver-xorg-video-dummy sway xscreensaver-data xscreensaver-data-extra
if [ -n "$peers_only" ]; then
  build_bench velmora
else
  build_bench velmora velmora_x11_bench velmora_bench screen-poll dpms-standin
fi
build=$root/build/bench

work=$build/linux-bench
mkdir -p "$work"
# shellcheck source=lib/xtest.sh
. "$root/tools/lib/xtest.sh"

# --- the peers: xscreensaver's hacks beside velmora --root ------------------------

hacks=/usr/libexec/xscreensaver
peers=(blaster scooter pyro fireworkx eruption galaxy rocks fluidballs anemone starfish
       shadebobs grav fuzzyflakes deluxe)
# The peers that blend pixels over the whole screen every frame.
blenders=(fuzzyflakes fluidballs deluxe eruption fireworkx)

# root_cost PROGRAM ARGS...: sets cost_ms, the CPU a second (ms) of the
# program and of the X server ($server_pid) together over $root_seconds
# (8 unless set) after a 2 s start, and prog_ms and xserver_ms, the two parts, and wait_ms, how long a
# second the program was ready to run but waited for a processor (its main
# thread's schedstat): where that is large, the machine held it back and
# its cost reads low.
root_cost() {
  local pid p0 s0 t0 p1 s1 t1 w0 w1
  "$@" >"$work/peer.log" 2>&1 </dev/null &
  pid=$!
  sleep 2
  p0=$(cpu_ticks "$pid") s0=$(cpu_ticks "$server_pid") t0=$(date +%s%N) w0=$(wait_nanos "$pid")
  sleep "${root_seconds:-8}"
  p1=$(cpu_ticks "$pid") s1=$(cpu_ticks "$server_pid") t1=$(date +%s%N) w1=$(wait_nanos "$pid")
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "linux_bench.sh: $1 ended before it was measured: $(tail -n 2 "$work/peer.log")" >&2
    exit 1
  fi
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  read -r prog_ms xserver_ms <<<"$(awk -v p=$((p1 - p0)) -v s=$((s1 - s0)) -v t=$((t1 - t0)) \
    -v hz="$clock_ticks" 'BEGIN { printf "%.1f %.1f", p * 1e12 / hz / t, s * 1e12 / hz / t }')"
  cost_ms=$(awk -v p="$prog_ms" -v s="$xserver_ms" 'BEGIN { printf "%.1f", p + s }')
  wait_ms=$(awk -v w=$((w1 - w0)) -v t=$((t1 - t0)) 'BEGIN { printf "%.1f", w * 1e3 / t }')
  # The next program starts on a black root window again.
  xsetroot -solid black
}

# peer_table WIDTH HEIGHT: an Xvfb of that size, velmora --root and every
# peer on its root window in turn; prints the table and the targets, and
# sets velmora_cost.
peer_table() {
  local size=$1x$2 name rows=() costs=() median rank blender third verdicts=()
  start_xvfb "$work/peers-xvfb.log" -screen 0 "${size}x24" -br
  bench_servers+=("$server_pid $work/peers-xvfb.log")
  echo
  # On a busy machine a heavy hack gets less than it asks for: say how busy.
  echo "Peers at $size (Xvfb $DISPLAY), CPU a second over 8 s after a 2 s start" \
       "(velmora over 24 s; load average $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) CPUs):"
  printf '  %-12s %9s %9s %9s %9s\n' program 'total ms' program 'X server' 'waited'
  # A hack's cost stays about the same from one second to the next;
  # velmora's moves with the battle's moment (explosions come and go, and
  # one 8 s run read 30 to 66 ms a second), so it is measured three times
  # as long.
  root_seconds=24 root_cost "$build/velmora" --root
  velmora_cost=$cost_ms
  printf '  %-12s %9s %9s %9s %9s\n' velmora "$cost_ms" "$prog_ms" "$xserver_ms" "$wait_ms"
  for name in "${peers[@]}"; do
    root_cost "$hacks/$name" -root
    printf '  %-12s %9s %9s %9s %9s\n' "$name" "$cost_ms" "$prog_ms" "$xserver_ms" "$wait_ms"
    rows+=("$name $cost_ms")
    costs+=("$cost_ms")
  done
  stop_x_server "$server_pid" "$work/peers-xvfb.log"
  median=$(printf '%s\n' "${costs[@]}" | sort -g |
    awk '{ v[NR] = $1 } END { printf "%.1f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
  rank=$(printf '%s\n' "${costs[@]}" | awk -v c="$velmora_cost" '$1 < c { n++ } END { print n + 1 }')
  echo "  velmora: $velmora_cost ms a second, rank $rank of $(( ${#peers[@]} + 1 )) (1: lightest);" \
       "the hacks' median $median [target: at most the median: $(verdict "$velmora_cost" "$median")]"
  for blender in "${blenders[@]}"; do
    for name in "${rows[@]}"; do
      [ "${name%% *}" = "$blender" ] || continue
      third=$(awk -v c="${name#* }" 'BEGIN { printf "%.1f", c / 3 }')
      verdicts+=("$blender ${name#* }: $(ratio "${name#* }" "$velmora_cost")x, $(verdict "$velmora_cost" "$third")")
    done
  done
  echo "  against the hacks that blend over the whole screen [target: at most a third of each]:"
  printf '    %s\n' "${verdicts[@]}"
}

verdict() { awk -v a="$1" -v b="$2" 'BEGIN { print (a <= b ? "met" : "missed") }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

peers() {
  local hd_cost
  peer_table 1920 1080
  hd_cost=$velmora_cost
  peer_table 3840 2160
  echo "velmora --root at 3840x2160: $velmora_cost ms a second against $hd_cost at 1920x1080" \
       "[target: no more: $(verdict "$velmora_cost" "$hd_cost")]"
}
# The X servers started here, "PID LOG" each, stopped at the end.
bench_servers=()
stop_bench_servers() {
  local entry
  for entry in "${bench_servers[@]}"; do stop_x_server "${entry%% *}" "${entry#* }"; done
}
trap stop_bench_servers EXIT
if [ -n "$peers_only" ]; then
  peers
  exit 0
fi
start_xvfb "$work/xvfb.log" -screen 0 1920x1080x24 -br
bench_servers+=("$server_pid $work/xvfb.log")
xvfb_display=$DISPLAY
echo "display $DISPLAY (Xvfb 1920x1080x24)"

VELMORA_X_SERVER_PID=$server_pid "$build/bench/velmora_x11_bench" \
  --memory-frames="$memory_frames" --benchmark_counters_tabular=true | tee "$work/x11-bench.txt"
copy_ms=$(awk '/plain copy of one frame:/ { print $(NF - 2) }' "$work/x11-bench.txt")

echo
echo "The battle's frame alone against a plain copy (tools/bench.sh's rows):"
"$build/bench/velmora_bench" \
  --benchmark_filter='^(BM_FrameCopy|BM_RunFrame|Ratio/RunFrame_per_FrameCopy)/1920x1080' |
  grep -E '^(BM_|Ratio)'

# --- the running program ---------------------------------------------------------

# Nanoseconds of CPU the process has had (velmora is one thread).
run_nanos() { awk '{ print $1 }' "/proc/$1/schedstat"; }
# Nanoseconds of CPU of every thread of a process (an X server may have more).
stat_nanos() { echo $(( $(cpu_ticks "$1") * 1000000000 / clock_ticks )); }
now_ns() { date +%s%N; }

# steady PID SECONDS: sets tick_ms and server_tick_ms, the CPU of velmora and
# of the X server ($server_pid) a 25 ms tick over SECONDS.
steady() {
  local pid=$1 seconds=$2 c0 s0 t0 c1 s1 t1
  c0=$(run_nanos "$pid"); s0=$(stat_nanos "$server_pid"); t0=$(now_ns)
  sleep "$seconds"
  c1=$(run_nanos "$pid"); s1=$(stat_nanos "$server_pid"); t1=$(now_ns)
  read -r tick_ms server_tick_ms <<<"$(awk -v c=$((c1 - c0)) -v s=$((s1 - s0)) -v t=$((t1 - t0)) \
    'BEGIN { n = t / 25e6; printf "%.3f %.3f", c / n / 1e6, s / n / 1e6 }')"
}
# start_saver [VAR=VALUE...]: velmora --fullscreen with those in its
# environment, given 3 s to settle; sets saver_pid.
start_saver() {
  env "$@" "$build/velmora" --fullscreen >"$work/saver.log" 2>&1 &
  saver_pid=$!
  sleep 3
}
stop_saver() { kill -TERM "$saver_pid" 2>/dev/null || true; wait "$saver_pid" 2>/dev/null || true; }

echo
echo "velmora --fullscreen running, $steady_seconds s of steady play:"
start_saver
steady "$saver_pid" "$steady_seconds"
one_ms=$tick_ms
limit=$(awk -v c="$copy_ms" 'BEGIN { print 2.5 * c }')
echo "  at 1920x1080 (Xvfb): $one_ms ms CPU a tick, $(ratio "$one_ms" "$copy_ms") x the frame" \
     "copy of $copy_ms ms [target 2.5x: $(verdict "$one_ms" "$limit")]; the X server" \
     "$server_tick_ms ms a tick"
xdotool search --name '^Velmora$' | while read -r window; do xdotool windowunmap "$window"; done
sleep 0.5
steady "$saver_pid" 10
echo "  its window unmapped: $tick_ms ms CPU a tick over 10 s [target 0.05 ms:" \
     "$(verdict "$tick_ms" 0.05)]"
stop_saver
x11_ms=$one_ms

# Monitors powered down: by the server's DPMS where it has it; Xvfb and
# Xorg's dummy driver have none, so there tools/dpms_standin.c answers
# velmora's DPMS questions (one round trip each, as the real request) with
# the monitors off.
monitors_off() {
  local how
  # xset says "DPMS is Enabled" (or Disabled) only where the server has it.
  if xset q 2>/dev/null | grep -q 'DPMS is' && xset dpms force off &&
     xset q | grep -q 'Monitor is Off'; then
    how="the server's DPMS forced off"
    start_saver
  else
    how="no DPMS in this server: its answers from tools/dpms_standin.c"
    echo off >"$work/dpms"
    start_saver LD_PRELOAD="$build/tools/libdpms-standin.so" VELMORA_DPMS_STANDIN="$work/dpms"
  fi
  steady "$saver_pid" 10
  echo "  monitors powered down ($how): $tick_ms ms CPU a tick over 10 s [target 0.05 ms:" \
       "$(verdict "$tick_ms" 0.05)]"
  stop_saver
  xset dpms force on 2>/dev/null || true
}
monitors_off

# The same on Wayland: a headless sway with one 1920x1080 output (run as the
# Wayland suite's user when we are root, since sway refuses root), velmora
# --fullscreen on it, and sway's own CPU beside it.
wayland() {
  if ! command -v sway >/dev/null; then
    echo "  on Wayland: not measured (no sway: tools/deps.sh sway)"
    return
  fi
  local repo=$root velmora=$build/velmora
  # shellcheck source=../tests/wayland/sway.sh
  . "$root/tests/wayland/sway.sh"
  printf 'xwayland disable\noutput HEADLESS-1 resolution 1920x1080 position 0 0\n' \
    >"$work/sway-bench.conf"
  if ! start_sway "$work/sway" "$work/sway-bench.conf" 1; then
    echo "  on Wayland: not measured ($sway_why)"
    stop_sway "$work/sway"
    return
  fi
  copy_velmora "$runtime/bin/bench"
  session_env
  "${session_cmd[@]}" VELMORA_SEED="$VELMORA_SEED" "$velmora_copy" --fullscreen \
    >"$work/wayland-saver.log" 2>&1 </dev/null &
  saver_pid=$!
  sleep 3
  if ! running "$saver_pid"; then
    echo "  on Wayland: not measured (velmora ended: $(tr '\n' ' ' <"$work/wayland-saver.log"))"
    stop_sway "$work/sway"
    return
  fi
  local x_server=$server_pid
  server_pid=$sway_pid
  steady "$saver_pid" "$steady_seconds"
  server_pid=$x_server
  stop_saver
  stop_sway "$work/sway"
  echo "  on Wayland at 1920x1080 (headless sway, pixman): $tick_ms ms CPU a tick," \
       "$(ratio "$tick_ms" "$copy_ms") x the frame copy, $(ratio "$tick_ms" "$x11_ms") x X11's" \
       "$x11_ms ms [target at most X11's: $(verdict "$tick_ms" "$x11_ms")]; sway" \
       "$server_tick_ms ms a tick"
}
wayland

# Two monitors: Xorg's dummy driver, the primary 1920x1080 and a second one
# of 2560x1440 beside it, against the same server with the primary alone.
# paced_frames: the X11 benchmark's paced frames (the same battle in every
# run) on this server; sets paced_ms and paced_server_ms, a frame.
paced_frames() {
  read -r paced_ms paced_server_ms <<<"$(VELMORA_X_SERVER_PID=$server_pid \
    "$build/bench/velmora_x11_bench" --memory-frames=0 --benchmark_filter=AtPace 2>/dev/null |
    awk '/this process and the X server:/ { print $(NF - 5), $(NF - 3) }')"
}
two_monitors() {
  if [ "$(id -u)" != 0 ]; then echo "  two monitors: not measured (Xorg needs root)"; return; fi
  start_dummy_xorg "$work" \
    '"1920x1080" 148.50 1920 2008 2052 2200 1080 1084 1089 1125 +hsync +vsync' "4480 1440" ||
    { echo "  two monitors: Xorg did not start"; return; }
  bench_servers+=("$server_pid $work/xorg.out")
  start_saver
  steady "$saver_pid" "$steady_seconds"
  stop_saver
  local alone=$tick_ms
  paced_frames
  local paced_one=$paced_ms paced_one_server=$paced_server_ms
  xrandr --newmode 2560x1440_b 241.50 2560 2608 2640 2720 1440 1443 1448 1481 +hsync -vsync
  xrandr --addmode DUMMY1 2560x1440_b
  xrandr --output DUMMY1 --mode 2560x1440_b --right-of DUMMY0
  xrandr >/dev/null
  start_saver
  steady "$saver_pid" "$steady_seconds"
  local two=$tick_ms two_server=$server_tick_ms
  echo "  two monitors (Xorg dummy, 1920x1080 + 2560x1440): $two ms CPU a tick against $alone" \
       "with the primary alone: $(ratio "$two" "$alone") x [target 1.5x:" \
       "$(verdict "$two" "$(awk -v a="$alone" 'BEGIN { print 1.5 * a }')")]; the X server $two_server ms a tick"
  stop_saver
  # The two runs above play different battles, whose moment moves a run by
  # more than the second monitor costs; the paced frames are the same
  # battle on one monitor and on two.
  paced_frames
  local one_sum two_sum
  one_sum=$(awk -v a="$paced_one" -v b="$paced_one_server" 'BEGIN { print a + b }')
  two_sum=$(awk -v a="$paced_ms" -v b="$paced_server_ms" 'BEGIN { print a + b }')
  echo "  the same 400 paced frames, this process and the X server: $paced_ms + $paced_server_ms" \
       "ms a frame on two monitors against $paced_one + $paced_one_server on the primary alone:" \
       "$(ratio "$two_sum" "$one_sum") x [target 1.5x:" \
       "$(verdict "$two_sum" "$(awk -v a="$one_sum" 'BEGIN { print 1.5 * a }')")]"
}
two_monitors
export DISPLAY=$xvfb_display

# Start-up: screen-poll reads the middle of the screen every 2 ms from before
# the launch; the picture came after the last capture without it began and
# before the first one with it ended.
screen_poll=$build/tools/screen-poll
lows=()
highs=()
for run in $(seq "$startup_runs"); do
  polls=$work/startup-$run.polls
  "$screen_poll" 2 10000 0.01 >"$polls" &
  poller=$!
  sleep 0.1  # its first captures show the empty screen
  t0=$(date +%s%3N)
  "$build/velmora" --fullscreen >"$work/startup-$run.log" 2>&1 &
  pid=$!
  wait "$poller" || { kill "$pid"; echo "start-up run $run: no picture within 10 s" >&2; exit 1; }
  read -r lo hi <<<"$(awk -v t0="$t0" '{ start[NR] = $1; end[NR] = $2 }
    END { printf "%d %d", (NR > 1 ? start[NR - 1] : start[1]) - t0, end[NR] - t0 }' "$polls")"
  lows+=("$lo")
  highs+=("$hi")
  kill -TERM "$pid"
  wait "$pid" || true
done
median() { printf '%s\n' "$@" | sort -n | sed -n "$(( ($# + 1) / 2 ))p"; }
high=$(median "${highs[@]}")
verdict=missed
[ "$high" -lt 100 ] && verdict=met
echo "  launch to first picture: between $(median "${lows[@]}") and $high ms (median of" \
     "$startup_runs runs; at most: ${highs[*]} ms) [target 100 ms: $verdict]"

# Last, on servers of their own: the peers.
peers
