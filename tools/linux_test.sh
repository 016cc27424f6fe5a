#!/usr/bin/env bash
# The Linux program's end-to-end check: installs the X servers, the tools
# and the screensaver hosts the tests drive, and the headless Wayland
# compositor with its tools, beside the native build's packages
# (tools/deps.sh; skipped when already there), builds velmora's Debian
# package (tools/linux_package.sh), then runs the Wayland suite
# (tests/wayland/run.sh) and tests/x11/run.sh with the sanitized test
# build's velmora and that package.
#
#   tools/linux_test.sh [--build-root DIR]
#
# The test build (BUILD_ROOT/test, as tools/test.sh makes it) is brought up
# to date for velmora and x11_helper.
# The last line is the X11 suite's "N passed, N failed"; the exit code fails
# when either suite failed.
set -euo pipefail
script_tag=x11
# shellcheck source=common.sh
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"
take_build_root linux_test.sh "$@"

build_test_programs() {
  if [ ! -f "$build_root/test/CMakeCache.txt" ]; then
    cmake -S "$repo" -B "$build_root/test" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DVELMORA_WERROR=ON -DVELMORA_SANITIZE=ON >/dev/null
  fi
  cmake --build "$build_root/test" --target velmora x11_helper -j"$(nproc)" >/dev/null
}

# The hosts that run velmora as a screensaver (xscreensaver's daemon and
# settings window, xsecurelock, MATE's screensaver with the session bus and
# settings store it needs), lintian for the package, and strace, through
# which a test sees the signal a host sends. For Wayland: sway run headless,
# swayidle, grim for screenshots, wtype for keys, wlr-randr, foot, the
# ordinary window the wallpaper must stay under, wayvnc, whose virtual
# pointer and keyboard give the headless seat its devices, and weston, a
# compositor without the layer shell as GNOME's.
step "package install" bash "$repo/tools/deps.sh" xvfb xdotool x11-xserver-utils xscreensaver \
  xscreensaver-data xserver-xorg-core xserver-xorg-video-dummy procps passwd xsecurelock \
  mate-screensaver dbus-daemon dbus-x11 libglib2.0-bin dconf-gsettings-backend dconf-service \
  lintian strace python3 \
  sway swayidle grim wtype wlr-randr foot wayvnc weston
step "test build" build_test_programs
start=$SECONDS
deb=$(bash "$repo/tools/linux_package.sh" --build-root "$build_root" | tail -n 1)
say "Debian package $(basename "$deb") took $((SECONDS - start)) s"
status=0
start=$SECONDS
bash "$repo/tests/wayland/run.sh" --build-root "$build_root" || status=1
say "Wayland suite took $((SECONDS - start)) s"
bash "$repo/tests/x11/run.sh" --velmora "$build_root/test/velmora" \
  --helper "$build_root/test/tests/x11/x11_helper" --work "$build_root/test/x11-tests" \
  --deb "$deb" || status=1
exit "$status"
