#!/usr/bin/env bash
# The web page's check from a clean clone: installs headless Chromium and
# ImageMagick (as root; skipped when already there), builds the page
# (tools/web/build.sh) and a native velmora-render to compare it with, then
# plays the page in headless Chromium: the CTest cases labelled "web"
# (tests/web/CMakeLists.txt, one of each test of tests/web/page_test.py),
# configured under BUILD_ROOT/web/tests.
#
#   tools/web/test.sh [--build-root DIR] [--render VELMORA_RENDER] [CTEST-ARGUMENTS...]
#
# --render names a velmora-render already built (tools/test.sh passes the
# test build's); without it a release one is built under the build root.
# Further arguments go to ctest (-R REGEX runs the matching cases only). Ends
# with CTest's summary; the exit code is non-zero when the build or any case
# fails.
set -euo pipefail

script_tag=web
# shellcheck source=../lib/common.sh
. "$(dirname "${BASH_SOURCE[0]}")/../lib/common.sh"
render=
args=()
ctest_args=()
while [ $# -gt 0 ]; do
  case $1 in
    --render) render=$2; shift 2 ;;
    --build-root) args+=("$1" "$2"); shift 2 ;;
    *) ctest_args+=("$1"); shift ;;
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

render=$(realpath "$render")
tests=$build_root/web/tests
work=$tests/work
rm -rf "$work"
logged "$build_root/web/test-logs/configure-tests.log" cmake -S "$repo/tests/web" -B "$tests" \
  -DVELMORA_WEB_SITE="$build_root/web/site" -DVELMORA_WEB_RENDER="$render" \
  -DVELMORA_WEB_WORK="$work"
# shellcheck source=../lib/suite.sh
. "$repo/tools/lib/suite.sh"
start=$SECONDS
status=0
run_suite "$tests" web "$work" "${ctest_args[@]}" || status=$?
say "browser tests took $((SECONDS - start)) s"
exit "$status"
