#!/usr/bin/env bash
# Velmora's main job on a machine without a display: builds the headless
# renderer and renders the battle to PNG frames.
#   bash tools/run.sh [velmora-render options]
# Without options it writes every 20th of 200 frames at 1920x1080 to ./frames.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/tools/deps.sh"
cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=Release \
  -DVELMORA_TESTS=OFF -DVELMORA_BENCH=OFF >/dev/null
cmake --build "$root/build/release" --target velmora-render -j"$(nproc)" >/dev/null
if [ $# -eq 0 ]; then
  set -- --frames 200 --every 20 --out "$root/frames"
fi
"$root/build/release/programs/velmora-render" "$@"
