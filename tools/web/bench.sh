#!/usr/bin/env bash
# Builds the web page and prints what a battle frame costs in headless
# Chromium at a few sizes (default 1920x1080, 1280x720, 800x600).
#   bash tools/web/bench.sh [WxH ...]
set -euo pipefail
script_tag=web-bench
# shellcheck source=../common.sh
. "$(dirname "${BASH_SOURCE[0]}")/../common.sh"
# shellcheck source=../debian_source.sh
. "$repo/tools/debian_source.sh"
packages=(chromium python3)
sources=()
install_options=(--no-install-recommends)
install_packages_and_sources "$repo/build/web/test-logs" >/dev/null
bash "$repo/tools/web/build.sh" >/dev/null
PYTHONDONTWRITEBYTECODE=1 python3 "$repo/tools/web/bench.py" "$repo/build/web/site" "$@"
