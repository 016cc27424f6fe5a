#!/usr/bin/env bash
# Installs the Debian 12 packages the native build, tests and benchmarks need,
# and any further packages named on the command line. Skips apt entirely when
# every package is already there.
set -euo pipefail

# libpixman-1-dev is the benchmarks' peer renderer; the programs never link it.
packages=(cmake make g++ pkg-config libpng-dev zlib1g-dev googletest libgtest-dev libgmock-dev
          libbenchmark-dev libpixman-1-dev ffmpeg imagemagick
          # velmora, the Linux program on X11, and its Debian package; xdpyinfo
          # tells tools/run.sh whether there is a display to open a window on
          libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxss-dev libxfixes-dev libxi-dev
          # velmora on Wayland: the client library, wayland-scanner for the
          # protocols' glue, the protocols' descriptions, and key maps
          libwayland-dev libwayland-bin wayland-protocols libxkbcommon-dev
          dpkg-dev file x11-utils "$@")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
