#!/usr/bin/env bash
# Velmora's main job: plays the battle in a window (velmora, the Linux
# program) when an X display is reachable, and otherwise builds the headless
# renderer and renders the battle to PNG frames. It says which it did.
#   bash tools/run.sh                              window, or frames to ./frames
#   bash tools/run.sh [velmora-render options]     frames, always
# Frames without options: every 20th of 200 frames at 1920x1080 in ./frames.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/tools/deps.sh"
cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=Release \
  -DVELMORA_TESTS=OFF -DVELMORA_BENCH=OFF >/dev/null

if [ $# -eq 0 ]; then
  if [ -z "${DISPLAY:-}" ]; then
    why="DISPLAY is not set"
  elif ! timeout 5 xdpyinfo >/dev/null 2>&1; then
    why="the display '$DISPLAY' does not answer"
  else
    cmake --build "$root/build/release" --target velmora -j"$(nproc)" >/dev/null
    echo "run.sh: display $DISPLAY found: playing the battle in a window with velmora" \
         "(close it, or press Escape or q, to end)"
    exec "$root/build/release/velmora"
  fi
  echo "run.sh: no display ($why): rendering every 20th of 200 frames with velmora-render" \
       "into $root/frames"
  set -- --frames 200 --every 20 --out "$root/frames"
else
  echo "run.sh: rendering frames with velmora-render $*"
fi
cmake --build "$root/build/release" --target velmora-render -j"$(nproc)" >/dev/null
"$root/build/release/programs/velmora-render" "$@"
