#!/usr/bin/env bash
# The Linux program's end-to-end check: installs the X servers, the tools
# and the screensaver hosts the tests drive, and the headless Wayland
# compositor with its tools, beside the native build's packages
# (tools/deps.sh; skipped when already there), brings the sanitized test
# build up to date for velmora and x11_helper, then runs the Wayland suite
# (tests/wayland/run.sh) and the X11 suite: the CTest cases labelled "x11"
# (tests/x11/CMakeLists.txt), which build velmora's Debian package too
# (tools/linux_package.sh) and run it under the hosts.
#
#   tools/linux_test.sh [--build-root DIR] [CTEST-ARGUMENTS...]
#
# Further arguments go to the X11 suite's ctest (-R REGEX runs the matching
# cases only). Ends with CTest's summary of the X11 suite and its list of
# skipped cases, each with its reason; the exit code fails when either suite
# failed.
set -euo pipefail
script_tag=x11
# shellcheck source=lib/common.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
root_args=()
if [ "${1:-}" = --build-root ]; then
  root_args=("$1" "$2")
  shift 2
fi
take_build_root linux_test.sh "${root_args[@]}"
# shellcheck source=lib/suite.sh
. "$repo/tools/lib/suite.sh"

# shellcheck disable=SC2317  # run through step
build_test_programs() {
  cmake -S "$repo" -B "$build_root/test" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVELMORA_WERROR=ON -DVELMORA_SANITIZE=ON >/dev/null
  cmake --build "$build_root/test" --target velmora x11_helper dpms-standin -j"$(nproc)" >/dev/null
}

# The hosts that run velmora as a screensaver (xscreensaver's daemon and
# settings window, xsecurelock, MATE's screensaver with the session bus and
# settings store it needs), lintian for the package, and strace, through
# which a test sees the signal a host sends. For Wayland: sway run headless,
# swayidle, grim for screenshots, wtype for keys, wlr-randr, foot, the
# ordinary window the wallpaper must stay under, wayvnc, whose virtual
# pointer and keyboard give the headless seat its devices, and two
# compositors without the layer shell: GNOME's own, mutter, and weston.
step "package install" bash "$repo/tools/deps.sh" xvfb xdotool x11-xserver-utils xscreensaver \
  xscreensaver-data xserver-xorg-core xserver-xorg-video-dummy procps passwd xsecurelock \
  mate-screensaver dbus-daemon dbus-x11 libglib2.0-bin dconf-gsettings-backend dconf-service \
  lintian strace python3 \
  sway swayidle grim wtype wlr-randr foot wayvnc weston mutter
step "test build" build_test_programs
status=0
start=$SECONDS
bash "$repo/tests/wayland/run.sh" --build-root "$build_root" || status=1
say "Wayland suite took $((SECONDS - start)) s"
run_suite "$build_root/test" x11 "$build_root/test/x11-tests" "$@" || status=1
exit "$status"
