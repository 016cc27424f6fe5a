#!/usr/bin/env bash
# Builds the benchmarks optimised (no sanitizers) and runs them.
#   bash tools/bench.sh [benchmark options]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/tools/deps.sh"
cmake -S "$root" -B "$root/build/bench" -DCMAKE_BUILD_TYPE=Release -DVELMORA_TESTS=OFF >/dev/null
cmake --build "$root/build/bench" --target velmora_bench -j"$(nproc)" >/dev/null
"$root/build/bench/bench/velmora_bench" "$@"
