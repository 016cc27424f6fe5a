#!/usr/bin/env bash
# Renders a few seconds of the battle and turns them into the animated
# picture the README shows (docs/battle.gif): ffmpeg's palette filters give
# a clean GIF from the headless renderer's video stream.
#   tools/make_preview.sh [OUT.gif]
# Settings below pick a stretch with ships, shots and explosions in view;
# look at the result before committing it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/docs/battle.gif}
size=640x360   # small frame: the ships stay large in a small picture
seed=20261212
skip=400       # frames before the clip: the battle has filled up by then
seconds=4
fps=20         # every other 25 ms tick

bash "$root/tools/deps.sh"
cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=Release \
  -DVELMORA_TESTS=OFF -DVELMORA_BENCH=OFF >/dev/null
cmake --build "$root/build/release" --target velmora-render -j"$(nproc)" >/dev/null

frames=$((skip + seconds * 40))
"$root/build/release/programs/velmora-render" --frames "$frames" --size "$size" --seed "$seed" \
  --y4m - |
  ffmpeg -v error -y -i - \
    -vf "trim=start_frame=$skip,setpts=PTS-STARTPTS,fps=$fps,split[a][b];[a]palettegen=max_colors=128:stats_mode=full[p];[b][p]paletteuse=dither=sierra2_4a" \
    -loop 0 "$out"
echo "make_preview: wrote $out ($(du -k "$out" | cut -f1) KB)"
