#!/usr/bin/env bash
# Builds the benchmarks optimised (no sanitizers) and runs them.
#   bash tools/bench.sh [benchmark options]
set -euo pipefail
# shellcheck source=lib/common.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
build_bench velmora_bench
"$repo/build/bench/bench/velmora_bench" "$@"
