#!/usr/bin/env bash
# What velmora, the Linux program, costs on X11 at 1920x1080: CPU time per
# frame with presenting included against a plain copy of one frame (in the
# same run, as a ratio), resident memory after 10,000 frames against after
# 100, the CPU time from the start to the first picture sent, and the
# wall-clock time from its launch until the screen shows that picture.
#
#   tools/linux_bench.sh [--memory-frames N] [--startup-runs N]
#
# A benchmark, not a test: nothing in the test suite calls it. It builds
# optimised into build/bench and starts an Xvfb of its own (1920x1080, 24
# bits, black root window). Start-up: velmora --fullscreen is launched
# while tools/screen_poll.c reads the middle of the screen until it shows the
# starfield; the median of the runs is printed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
memory_frames=10000
startup_runs=5
while [ $# -gt 0 ]; do
  case $1 in
    --memory-frames) memory_frames=$2; shift 2 ;;
    --startup-runs) startup_runs=$2; shift 2 ;;
    *) echo "linux_bench.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
# shellcheck source=common.sh
. "$root/tools/common.sh"
# The X server, beside what tools/deps.sh installs for every native build.
bash "$root/tools/deps.sh" xvfb
build_bench velmora velmora_x11_bench screen-poll
build=$root/build/bench

work=$build/linux-bench
mkdir -p "$work"
# shellcheck source=../tests/x11/lib.sh
. "$root/tests/x11/lib.sh"
trap 'for pid in "${servers[@]}"; do kill "$pid" 2>/dev/null || true; done' EXIT
start_xvfb "$work/xvfb.log" -screen 0 1920x1080x24 -br
echo "display $DISPLAY (Xvfb 1920x1080x24)"

VELMORA_X_SERVER_PID=$server_pid "$build/bench/velmora_x11_bench" \
  --memory-frames="$memory_frames" --benchmark_counters_tabular=true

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
