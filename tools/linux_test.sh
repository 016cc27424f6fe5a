#!/usr/bin/env bash
# The Linux program's end-to-end check: installs the X servers, the tools
# and the xscreensaver daemon the tests drive (skipped when already there),
# builds velmora's Debian package (tools/linux_package.sh), then runs
# tests/x11/run.sh with the sanitized test build's velmora and that package.
#
#   tools/linux_test.sh [--build-root DIR]
#
# Expects tools/deps.sh to have run. The test build (BUILD_ROOT/test, as
# tools/test.sh makes it) is brought up to date for velmora and x11_helper.
# The last line is the suite's "N passed, N failed".
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=common.sh
. "$root/tools/common.sh"
take_build_root linux_test.sh "$@"

step() {
  local name=$1 start=$SECONDS
  shift
  "$@"
  echo "x11: $name took $((SECONDS - start)) s"
}

install_packages() {
  local packages=(xvfb xdotool x11-utils x11-xserver-utils imagemagick xscreensaver
                  xserver-xorg-core xserver-xorg-video-dummy procps passwd)
  local missing=() p
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  echo "Installing: ${missing[*]}"
  local sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

build_test_programs() {
  if [ ! -f "$build_root/test/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build_root/test" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DVELMORA_WERROR=ON -DVELMORA_SANITIZE=ON >/dev/null
  fi
  cmake --build "$build_root/test" --target velmora x11_helper -j"$(nproc)" >/dev/null
}

step "package install" install_packages
step "test build" build_test_programs
start=$SECONDS
deb=$(bash "$root/tools/linux_package.sh" --build-root "$build_root" | tail -n 1)
echo "x11: Debian package $(basename "$deb") took $((SECONDS - start)) s"
exec bash "$root/tests/x11/run.sh" --velmora "$build_root/test/velmora" \
  --helper "$build_root/test/tests/x11/x11_helper" --work "$build_root/test/x11-tests" --deb "$deb"
