#!/usr/bin/env bash
# Builds the benchmarks optimised (no sanitizers) and runs them.
#   bash tools/bench.sh [benchmark options]
set -euo pipefail
# shellcheck source=common.sh
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"
build_bench velmora_bench
"$repo/build/bench/bench/velmora_bench" "$@"
