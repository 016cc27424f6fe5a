#!/usr/bin/env bash
# Builds the soak optimised (no sanitizers) and runs the battle for a million
# frames at 160x120 without writing them, printing resident memory and heap
# at the start, half-way and the end, and the largest object and particle
# counts. Fails if memory grew. Takes about six minutes of one core (Release);
# not part of tools/test.sh.
#   bash tools/soak.sh [--frames N] [--size WxH] [--seed S]
set -euo pipefail
# shellcheck source=lib/common.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
build_bench velmora_soak
"$repo/build/bench/bench/velmora_soak" "$@"
