#!/usr/bin/env bash
# Builds the soak optimised (no sanitizers) and runs the battle for a million
# frames at 160x120 without writing them, printing resident memory and heap
# at the start, half-way and the end, and the largest object and particle
# counts. Fails if memory grew. Takes about six minutes of one core (Release);
# not part of tools/test.sh.
#   bash tools/soak.sh [--frames N] [--size WxH] [--seed S]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/tools/deps.sh"
cmake -S "$root" -B "$root/build/bench" -DCMAKE_BUILD_TYPE=Release -DVELMORA_TESTS=OFF >/dev/null
cmake --build "$root/build/bench" --target velmora_soak -j"$(nproc)" >/dev/null
"$root/build/bench/bench/velmora_soak" "$@"
