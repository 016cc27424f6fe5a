#!/usr/bin/env bash
# What a frame of the Windows saver costs under Wine, against the native
# headless renderer drawing the same number of frames at the same size, and
# how long the saver takes from its launch to its first picture.
#
#   tools/windows/bench.sh [--build-root DIR] [--seconds S] [--startup-runs N] [--software-only]
#
# A benchmark, not a test: nothing in the test suite calls it. Needs
# tools/windows/build.sh to have built the x86_64 saver into the build root
# (default <repo>/build, or $VELMORA_BUILD_ROOT); it builds an optimised
# native renderer there itself.
# It starts its own Xvfb (1280x720) and keeps a Wine prefix of its own in the
# build root (wine-prefix/, made on first use).
#
# Methods, all in CPU time (user + system) because the machine is shared:
# - The saver: utime + stime of the Wine process that runs Velmora.scr, read
#   from /proc/<pid>/stat (all of its threads, Wine's Direct3D worker thread
#   and the software rasteriser's threads included). It is sampled 1 s after
#   the first frame and again just before the key press that ends the run,
#   so the per-frame figure leaves out start-up.
# - Frames drawn: on Direct3D 9 every presented frame reaches Wine's X11
#   driver as one wglSwapBuffers call; with Wine's "wgl" trace channel on,
#   each one is a log line, counted at the same two sampling moments. On the
#   software path (VELMORA_RENDERER=software) every frame takes the window's
#   device context once, however many rectangles it copies into the window:
#   a release of a cached device context is a "set_dce_flags ..., flags 0004"
#   line of Wine's "dc" trace channel (the odd repaint adds one too).
# - Four times: on Direct3D 9 forced (VELMORA_RENDERER=d3d9) with Wine's
#   defaults, the same with its worker thread off (csmt=0 in the prefix, put
#   back afterwards), on the software path forced, which draws with the
#   native renderer's own code and presents with GDI (--software-only
#   measures that one alone, and no start-up), and with the saver's own
#   choice (no VELMORA_RENDERER: Wine's Direct3D 9 device draws on the
#   processor, so the saver should take the software path and cost what it
#   costs). With the worker thread on, a Present waits for the
#   worker by spinning, so the process's CPU time grows with the machine's
#   load, not only with the work of a frame.
# - The native renderer: the rusage of velmora-render as its parent shell
#   sees it (bash `times`), the least of three runs. The battle costs more
#   as it fills up, so it is measured over the same frame numbers as the
#   saver: a run up to the saver's last measured frame less a run up to the
#   frame before its first one (start-up and the one PNG written cancel out).
# - Start-up: separate runs without tracing; the root window is captured
#   from the launch on, every 50 ms at most, until it shows a picture with
#   structure (the starfield), not a black or plain window. The capture is
#   tools/screen_poll.c, a small Xlib program, when libx11-dev is there, else
#   ImageMagick's import (some 100-300 ms a capture).
set -euo pipefail

script_tag=bench
# shellcheck source=../lib/common.sh
. "$(dirname "${BASH_SOURCE[0]}")/../lib/common.sh"
seconds=10
startup_runs=3
args=()
software_only=
while [ $# -gt 0 ]; do
  case $1 in
    --seconds) seconds=$2; shift 2 ;;
    --startup-runs) startup_runs=$2; shift 2 ;;
    --software-only) software_only=yes startup_runs=0; shift ;;
    --build-root) args+=("$1" "$2"); shift 2 ;;
    *) args+=("$1"); shift ;;
  esac
done
take_build_root bench.sh "${args[@]}"
case $seconds in ''|*[!0-9]*) echo "bench.sh: --seconds needs a whole number" >&2; exit 2 ;; esac
[ "$seconds" -ge 3 ] || { echo "bench.sh: --seconds must be at least 3" >&2; exit 2; }
case $startup_runs in ''|*[!0-9]*) echo "bench.sh: --startup-runs needs a whole number" >&2; exit 2 ;; esac

scr=$build_root/windows-x86_64/Velmora.scr
[ -f "$scr" ] || { echo "bench.sh: no $scr (tools/windows/build.sh)" >&2; exit 1; }
work=$build_root/bench
rm -rf "$work"
mkdir -p "$work"
# The saver is an optimised build, so it is compared with an optimised native
# renderer (the one build.sh makes for the same-bits tests keeps the default
# flags). The screen watcher is built there too, where Xlib's headers are.
native_build=$build_root/native-release
cmake -S "$repo" -B "$native_build" -DCMAKE_BUILD_TYPE=Release -DVELMORA_TESTS=OFF \
  -DVELMORA_BENCH=OFF -DCMAKE_RUNTIME_OUTPUT_DIRECTORY="$native_build" >/dev/null
cmake --build "$native_build" --target velmora-render -j"$(nproc)" >/dev/null
native_render=$native_build/velmora-render
[ -x "$native_render" ] || { echo "bench.sh: no $native_render" >&2; exit 1; }
screen_poll=$native_build/screen-poll
cmake --build "$native_build" --target screen-poll >"$work/screen-poll.log" 2>&1 || rm -f "$screen_poll"

# shellcheck source=../lib/xwine.sh
. "$repo/tools/lib/xwine.sh"

xvfb_pid=
stop_session() {
  [ -n "${wine_server:-}" ] && [ -n "${WINEPREFIX:-}" ] && stop_wineserver
  [ -z "$xvfb_pid" ] || stop_x_server "$xvfb_pid" "$work/xvfb.log"
}
trap stop_session EXIT
trap "exit 130" INT TERM
find_wine || { echo "bench.sh: Wine is not installed (tools/windows/setup.sh)" >&2; exit 1; }

calc() { awk "BEGIN { printf \"$1\", $2 }"; }

# to_ms 1m2.345s: a duration as bash `times` prints it, in ms.
to_ms() {
  local t=$1 min sec
  min=${t%%m*}; sec=${t#*m}; sec=${sec%s}
  calc '%d' "$min * 60000 + $sec * 1000"
}

# The wineserver of this prefix: Wine names its server folder (under /tmp)
# after the prefix's device and inode, and the server runs in it.
wineserver_pid() {
  local dev ino dir p
  read -r dev ino <<<"$(stat -c '%d %i' "$WINEPREFIX")"
  dir=server-$(printf '%x-%x' "$dev" "$ino")
  for p in /proc/[0-9]*; do
    case $(cat "$p/comm" 2>/dev/null) in wineserver*) ;; *) continue ;; esac
    case $(readlink "$p/cwd" 2>/dev/null) in */"$dir") echo "${p#/proc/}"; return 0 ;; esac
  done
  return 1
}

# The starfield is a black sky with stars, so its grey levels spread clearly
# (a standard deviation of about 0.025 on a 0..1 scale); a black or plain
# window has none.
min_stddev=0.01
shows_picture() { awk -v s="$1" -v m="$min_stddev" 'BEGIN { exit !(s > m) }'; }

# screen_stats: "MEAN STDDEV" of the root window's grey levels, 0..1, with
# ImageMagick; a capture takes some 100-300 ms here.
screen_stats() {
  import -window root -colorspace gray -format '%[fx:mean] %[fx:standard_deviation]' info: 2>/dev/null
}

# end_saver PID TAG: presses a key and checks that the saver ends with 0.
end_saver() {
  xdotool key a
  wait_exit "$1" 5000
  if [ "$exit_rc" = running ]; then
    stop_bg "$1"
    die "$2: the saver did not end within 5 s of a key press"
  fi
  [ "$exit_rc" = 0 ] || die "$2: the saver ended with exit code $exit_rc"
  key_exit_ms=$exit_ms
}

say "$(date -u '+%Y-%m-%d %H:%M:%S UTC'), $(nproc) CPUs, load average $(cut -d' ' -f1-3 /proc/loadavg)"
start_xvfb "$work/xvfb.log" || exit 1
xvfb_pid=$server_pid
wine_environment "$build_root/wine-prefix" "$build_root/wine-home"
start_wineserver "$work"
say "display $DISPLAY (1280x720), Wine prefix $WINEPREFIX, $("$wine64_loader" --version)"

# Only the 64-bit build is measured; say why not the 32-bit one.
i686_rc=0
"$wine32_loader" --version >/dev/null 2>&1 || i686_rc=$?
case $i686_rc in
  0) i686_note="not measured (the 32-bit Wine runs here, but the benchmark uses the x86_64 build)" ;;
  126) i686_note="cannot run on this machine: its kernel does not execute 32-bit x86 programs (no IA-32 support), so the 32-bit Wine cannot start" ;;
  *) i686_note="cannot run here: the 32-bit Wine loader ends with exit code $i686_rc" ;;
esac
say "x86_64 build only; i686: $i686_note"

# ---------------------------------------------------------------------------
# Start-up to the first presented frame.

# watch_screen LOG: captures the root window until it shows a picture, one
# capture every 50 ms at most, for up to 60 s; writes "START_MS END_MS MEAN
# STDDEV" per capture to LOG. screen-poll does it with one X connection and
# one XGetImage per poll of the middle of the root window (half its width and
# height: the starfield fills the screen evenly, and a smaller capture
# disturbs the start-up it watches less).
watch_screen() {
  local log=$1
  if [ -x "$screen_poll" ]; then
    "$screen_poll" 50 60000 "$min_stddev" >"$log"
    return
  fi
  local t_end=$(( $(now_ms) + 60000 )) ts te sd mean
  : >"$log"
  while [ "$(now_ms)" -lt "$t_end" ]; do
    ts=$(now_ms)
    read -r mean sd <<<"$(screen_stats)"
    te=$(now_ms)
    echo "$ts $te $mean $sd" >>"$log"
    shows_picture "$sd" && return 0
    [ $((te - ts)) -ge 50 ] || sleep "$(printf '0.%03d' $((50 - (te - ts))))"
  done
  return 1
}

if [ -x "$screen_poll" ]; then
  say "start-up: the screen is watched with XGetImage ($screen_poll)"
else
  say "start-up: no Xlib headers (libx11-dev), so the screen is watched with ImageMagick's import, a slower capture"
fi
startup_results=()
for run in $(seq "$startup_runs"); do
  read -r _ sd <<<"$(screen_stats)"
  shows_picture "$sd" && die "the screen is not blank before start-up run $run"
  polls=$work/startup-$run.polls
  start_wine_bg "$wine64_loader" "$work/startup-$run.log" "$scr" /s
  pid=$bg_pid t0=$bg_start
  if ! watch_screen "$polls"; then
    stop_bg "$pid"
    die "start-up run $run: no picture within 60 s ($(tail -n 1 "$polls"))"
  fi
  screenshot "$work/startup-$run.png"
  # The picture came after the last capture that did not show it began, and
  # before the first one that did ended.
  read -r n lo hi period <<<"$(awk -v t0="$t0" '
    { start[NR] = $1; end[NR] = $2 }
    END { lo = NR > 1 ? start[NR - 1] - t0 : 0
          period = NR > 1 ? (start[NR] - start[1]) / (NR - 1) : end[1] - start[1]
          printf "%d %d %d %d", NR, lo, end[NR] - t0, period }' "$polls")"
  # The battle ignores input for its first moments (Wine's own pointer
  # event); give it time before the key.
  sleep 1.5
  end_saver "$pid" "start-up run $run"
  say "start-up run $run: picture between $lo and $hi ms after the launch ($n captures, one every $period ms; $work/startup-$run.png)"
  startup_results+=("$lo $hi $period")
done

# ---------------------------------------------------------------------------
# The saver in Show mode, with the frame counter on.

direct3d_key='HKCU\Software\Wine\Direct3D'

# thread_cpu PID: "NAME=CPU_MS" lines for the process's threads now, summed by name.
thread_cpu() {
  local t ticks name
  declare -A sum=()
  for t in /proc/"$1"/task/*; do
    name=$(cat "$t/comm" 2>/dev/null) && ticks=$(cpu_ticks "$1/task/${t##*/}") || continue
    name=${name// /_}
    sum[$name]=$(( ${sum[$name]:-0} + ticks ))
  done
  for name in "${!sum[@]}"; do echo "$name=$(( sum[$name] * 1000 / clock_ticks ))"; done | sort
}

# measure_show TAG PATH: one Show run on the render path PATH (d3d9 or
# software forced, or default: the saver's own choice, found by which trace
# its frames leave) of $seconds s from its first frame; sets show_path,
# show_frames (frames between the samples), show_ms, show_cpu (the saver's
# CPU ms between the samples), and show_from and show_to, the battle frames
# drawn by the first and the second sample.
measure_show() {
  local tag=$1 log=$work/show-$1.log pid launch first server= trace_line debug choice=$2
  local dc_line='trace:dc:set_dce_flags hDC .*, flags 0004$' wgl_line='trace:wgl:glxdrv_wglSwapBuffers'
  case $2 in
    software) trace_line=$dc_line debug=-all,trace+dc ;;
    d3d9) trace_line=$wgl_line debug=-all,trace+wgl ;;
    *) trace_line="$wgl_line|$dc_line" debug=-all,trace+wgl,trace+dc choice='' ;;
  esac
  swaps() { grep -Ec "$trace_line" "$log" || true; }
  sample() {  # "CPU_MS FRAMES TIME_MS XVFB_CPU_MS SERVER_CPU_MS"
    echo "$(cpu_ms "$pid") $(swaps) $(now_ms) $(cpu_ms "$xvfb_pid")" \
      "$([ -n "$server" ] && cpu_ms "$server" || echo 0)"
  }
  VELMORA_RENDERER=$choice WINEDEBUG=$debug start_wine_bg "$wine64_loader" "$log" "$scr" /s
  pid=$bg_pid launch=$bg_start
  local cmdline exe
  cmdline=$(tr '\0' ' ' <"/proc/$pid/cmdline")
  exe=$(readlink "/proc/$pid/exe")
  wait_for_line "$log" "$trace_line" 60000 || { stop_bg "$pid"; die "$tag: no frame within 60 s"; }
  first=$(now_ms)
  server=$(wineserver_pid || true)

  local a_cpu a_frames a_time a_xvfb a_server a_threads
  local b_cpu b_frames b_time b_xvfb b_server b_threads
  sleep_until "$first" 1000
  show_path=$2
  if [ "$2" = default ]; then
    # Direct3D 9's frames are swaps, some forty of them by now; the software
    # path's take a device context (as a repaint does on either path).
    if grep -q "$wgl_line" "$log"; then show_path=d3d9 trace_line=$wgl_line
    else show_path=software trace_line=$dc_line; fi
  fi
  read -r a_cpu a_frames a_time a_xvfb a_server <<<"$(sample)"
  a_threads=$(thread_cpu "$pid")
  sleep_until "$first" $((seconds * 1000))
  running "$pid" || die "$tag: the saver ended by itself before the key press"
  read -r b_cpu b_frames b_time b_xvfb b_server <<<"$(sample)"
  b_threads=$(thread_cpu "$pid")
  end_saver "$pid" "$tag"

  show_frames=$((b_frames - a_frames))
  [ "$show_frames" -gt 0 ] || die "$tag: no frame counted between the samples"
  show_ms=$((b_time - a_time))
  show_cpu=$((b_cpu - a_cpu))
  # The first presented frame is the bare starfield, before the battle starts.
  show_from=$((a_frames - 1)) show_to=$((b_frames - 1))
  local by_thread
  by_thread=$(join -t= -a 2 -e 0 -o '0,1.2,2.2' <(echo "$a_threads") <(echo "$b_threads") |
    awk -F= '$3 - $2 > 0 { printf "%s%s %d ms", sep, $1, $3 - $2; sep = ", " }')
  say "$tag: $cmdline(pid $pid, $exe); drawn on the $show_path path; first frame $((first - launch)) ms after the launch"
  say "$tag: $show_frames frames in the $show_ms ms from 1 s after the first frame to the key press" \
    "($(calc '%.1f' "$show_frames * 1000 / $show_ms") frames/s; a frame every 25 ms would be $((show_ms / 25)))"
  say "$tag: $show_cpu ms CPU in that time, $(calc '%.2f' "$show_cpu / $show_ms") CPUs busy on average;" \
    "by thread: $by_thread"
  say "$tag: launch to key press: $b_cpu ms CPU for $b_frames frames; ended $key_exit_ms ms after the key, exit code 0"
  say "$tag: meanwhile outside the process: Xvfb $((b_xvfb - a_xvfb)) ms CPU," \
    "wineserver $([ -n "$server" ] && echo "$((b_server - a_server)) ms CPU" || echo "not found")"
}

csmt_changed=
cleanup() {
  if [ -n "$csmt_changed" ]; then
    "$wine64_loader" reg delete "$direct3d_key" /v csmt /f >/dev/null 2>&1 || true
  fi
  stop_session
}
trap cleanup EXIT

say "CPU times from /proc/<pid>/stat count in 1/$clock_ticks s"
default_frames= off_frames=
if [ -z "$software_only" ]; then
  measure_show "Show, Direct3D 9 forced" d3d9
  default_frames=$show_frames default_ms=$show_ms default_cpu=$show_cpu
  default_from=$show_from default_to=$show_to

  if "$wine64_loader" reg query "$direct3d_key" /v csmt >/dev/null 2>&1; then
    say "the prefix sets csmt itself; no run with the Direct3D worker thread off"
  else
    csmt_changed=yes
    "$wine64_loader" reg add "$direct3d_key" /v csmt /t REG_DWORD /d 0 /f >/dev/null 2>&1 ||
      die "cannot set csmt in the prefix"
    measure_show "Show, csmt=0" d3d9
    "$wine64_loader" reg delete "$direct3d_key" /v csmt /f >/dev/null 2>&1 ||
      die "cannot remove csmt from the prefix again"
    csmt_changed=
    off_frames=$show_frames off_ms=$show_ms off_cpu=$show_cpu off_from=$show_from off_to=$show_to
  fi
fi

measure_show "Show, software path" software
soft_frames=$show_frames soft_ms=$show_ms soft_cpu=$show_cpu soft_from=$show_from soft_to=$show_to
choice_frames=
if [ -z "$software_only" ]; then
  measure_show "Show, the saver's own choice" default
  choice_frames=$show_frames choice_ms=$show_ms choice_cpu=$show_cpu choice_path=$show_path
fi

# ---------------------------------------------------------------------------
# The native renderer, as many battle frames at the same size.

# native_cpu FRAMES: CPU ms of velmora-render drawing them, writing the
# last; the least of three runs, since CPU time on a shared machine only
# ever comes out too high.
native_cpu() {
  local out=$work/native-$1 t run best=
  for run in 1 2 3; do
    rm -rf "$out"
    mkdir -p "$out"
    t=$( { "$native_render" --frames "$1" --every "$1" --size 1280x720 --seed 1 --out "$out" \
             >"$out.log" 2>&1 || { echo "FAIL"; exit 0; }; times; } | tail -n 1)
    [ "$t" != FAIL ] || die "velmora-render failed: $(tail -n 3 "$out.log")"
    [ "$(find "$out" -type f | wc -l)" = 1 ] || die "velmora-render did not write one frame into $out"
    local user sys
    read -r user sys <<<"$t"
    t=$(( $(to_ms "$user") + $(to_ms "$sys") ))
    [ -n "$best" ] && [ "$best" -le "$t" ] || best=$t
  done
  echo "$best"
}

say "velmora-render and Velmora.scr are both Release builds"
# native_per_frame FROM TO: sets native_ms, the CPU ms a frame costs the
# native renderer over battle frames FROM+1..TO: a run of TO frames less a
# run of FROM frames, so that start-up and the one PNG written cancel out.
native_per_frame() {
  local from=$1 to=$2 t_from t_to
  [ "$from" -ge 1 ] || from=1
  [ "$to" -gt "$from" ] || die "too few frames for the native comparison"
  t_from=$(native_cpu "$from")
  t_to=$(native_cpu "$to")
  native_ms=$(calc '%.2f' "($t_to - $t_from) / ($to - $from)")
  say "velmora-render at 1280x720, writing the last frame only: $t_to ms CPU for $to frames," \
    "$t_from ms for $from; frames $((from + 1))..$to: $native_ms ms a frame" \
    "($(calc '%.2f' "$t_to / $to") ms a frame over the whole run of $to)"
}
if [ -n "$default_frames" ]; then
  native_per_frame "$default_from" "$default_to"
  default_native=$native_ms
fi
if [ -n "$off_frames" ]; then
  native_per_frame "$off_from" "$off_to"
  off_native=$native_ms
fi
native_per_frame "$soft_from" "$soft_to"
soft_native=$native_ms
say "load average now $(cut -d' ' -f1-3 /proc/loadavg)"

echo
for run in $(seq "$startup_runs"); do
  read -r lo hi cap <<<"${startup_results[run - 1]}"
  echo "Start-up to the first picture, run $run: $(( (lo + hi) / 2 )) ms (between $lo and $hi ms; the screen captured every $cap ms)"
done
if [ -n "$default_frames" ]; then
  echo "Frames (counted from Wine's wglSwapBuffers trace): the saver drew battle frames $((default_from + 1))..$default_to ($default_frames) in the $default_ms ms measured; velmora-render's cost is taken over the same frame numbers"
  per_frame=$(calc '%.2f' "$default_cpu / $default_frames")
  echo "Velmora.scr /s under Wine: $per_frame ms CPU per frame; velmora-render: $default_native ms; ratio $(calc '%.2f' "$per_frame / $default_native")"
fi
if [ -n "$off_frames" ]; then
  per_frame=$(calc '%.2f' "$off_cpu / $off_frames")
  echo "Velmora.scr /s under Wine with csmt=0 (no Direct3D worker thread; frames $((off_from + 1))..$off_to in $off_ms ms): $per_frame ms CPU per frame; velmora-render: $off_native ms; ratio $(calc '%.2f' "$per_frame / $off_native")"
fi
per_frame=$(calc '%.2f' "$soft_cpu / $soft_frames")
soft_per_frame=$per_frame
echo "Velmora.scr /s under Wine on the software path (VELMORA_RENDERER=software, frames counted from Wine's dc trace; frames $((soft_from + 1))..$soft_to in $soft_ms ms): $per_frame ms CPU per frame; velmora-render: $soft_native ms; ratio $(calc '%.2f' "$per_frame / $soft_native")"
if [ -n "$choice_frames" ]; then
  per_frame=$(calc '%.2f' "$choice_cpu / $choice_frames")
  verdict=missed
  awk -v a="$per_frame" -v b="$soft_per_frame" 'BEGIN { exit !(a <= b * 1.1) }' && verdict=met
  echo "Velmora.scr /s under Wine with no VELMORA_RENDERER (its own choice: the $choice_path path; $choice_frames frames in $choice_ms ms): $per_frame ms CPU per frame, $(calc '%.2f' "$per_frame / $soft_per_frame") x the software path's [target: no more than the software path's, within 10 %: $verdict]"
  if [ -n "$default_frames" ]; then
    echo "  against Direct3D 9 forced: $(calc '%.2f' "$default_cpu / $default_frames") ms CPU per frame"
  fi
fi
