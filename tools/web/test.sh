#!/usr/bin/env bash
# The web page's check from a clean clone: installs headless Chromium and
# ImageMagick (as root; skipped when already there), builds the page
# (tools/web/build.sh) and a native velmora-render to compare it with, then
# plays the page in headless Chromium (tests/web/page_test.py).
#
#   tools/web/test.sh [--build-root DIR] [--render VELMORA_RENDER]
#
# --render names a velmora-render already built (tools/test.sh passes the
# test build's); without it a release one is built under the build root. The
# last line is the suite's "web: N passed, N failed"; the exit code is
# non-zero when the build or any test fails.
set -euo pipefail

script_tag=web
# shellcheck source=../lib/common.sh
. "$(dirname "${BASH_SOURCE[0]}")/../lib/common.sh"
render=
args=()
while [ $# -gt 0 ]; do
  case $1 in
    --render) render=$2; shift 2 ;;
    *) args+=("$1"); shift ;;
  esac
done
take_build_root test.sh "${args[@]}"

# shellcheck source=../lib/debian_source.sh
. "$repo/tools/lib/debian_source.sh"
packages=(chromium imagemagick fonts-dejavu-core python3 cmake make g++ libpng-dev zlib1g-dev)
sources=()
install_options=(--no-install-recommends)
install_packages_and_sources "$build_root/web/test-logs"

step build bash "$repo/tools/web/build.sh" --build-root "$build_root"

if [ -z "$render" ]; then
  native=$build_root/web-native
  say "building velmora-render for comparison (log: $build_root/web/test-logs/native.log)"
  logged "$build_root/web/test-logs/native.log" cmake -S "$repo" -B "$native" \
    -DCMAKE_BUILD_TYPE=Release -DVELMORA_TESTS=OFF -DVELMORA_BENCH=OFF
  logged "$build_root/web/test-logs/native-build.log" \
    cmake --build "$native" -j "${VELMORA_JOBS:-2}" --target velmora-render
  render=$native/programs/velmora-render
fi
[ -x "$render" ] || die "no velmora-render at $render"

work=$build_root/web/test-work
rm -rf "$work"
mkdir -p "$work"
start=$SECONDS
PYTHONDONTWRITEBYTECODE=1 python3 "$repo/tests/web/page_test.py" "$build_root/web/site" "$render" "$work"
say "browser tests took $((SECONDS - start)) s"
