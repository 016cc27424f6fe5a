#!/usr/bin/env bash
# Builds the web page and the native benchmarks, and prints what a battle
# frame costs in headless Chromium (the SIMD and the plain build) beside the
# native RunFrame and a plain frame copy measured in the same run, with the
# target (tools/web/bench.py). Default size 1920x1080; other sizes print the
# page's figures alone.
#   bash tools/web/bench.sh [WxH ...]
set -euo pipefail
script_tag=web-bench
# shellcheck source=../lib/common.sh
. "$(dirname "${BASH_SOURCE[0]}")/../lib/common.sh"
# shellcheck source=../lib/debian_source.sh
. "$repo/tools/lib/debian_source.sh"
packages=(chromium python3)
sources=()
install_options=(--no-install-recommends)
install_packages_and_sources "$repo/build/web/test-logs" >/dev/null
bash "$repo/tools/web/build.sh" >/dev/null
build_bench velmora_bench
PYTHONDONTWRITEBYTECODE=1 python3 "$repo/tools/web/bench.py" "$repo/build/web/site" \
  "$repo/build/bench/bench/velmora_bench" "$@"
