#!/usr/bin/env bash
# Prepares a Debian 12 machine for the Windows cross build and the Wine tests:
# the mingw-w64 toolchains, Wine with its 32-bit half, a virtual X server and
# the X tools the tests drive it with, and a static libpng for each Windows
# target (there is no mingw-w64 libpng package, so it is built from Debian's
# own source package).
#
#   tools/windows/setup.sh [--build-root DIR]
#
# Idempotent: packages already installed and libraries already built are left
# alone. The build root (default: <repo>/build, or $VELMORA_BUILD_ROOT) holds
# the library cache in windows-deps/<triple>/ and the logs in windows-deps/logs/.
set -euo pipefail

script_tag=setup
# shellcheck source=../lib/common.sh
. "$(dirname "${BASH_SOURCE[0]}")/../lib/common.sh"
take_build_root setup.sh "$@"

# The libpng that the Windows builds link: Debian 12's libpng 1.6.39, with the
# same Debian revision as the native libpng-dev when its source is still
# offered (else the newest 1.6.39 revision), so that the Windows programs
# decode and encode PNG exactly as the native ones do.
png_upstream=1.6.39
triples=(i686-w64-mingw32 x86_64-w64-mingw32)

deps=$build_root/windows-deps
logs=$deps/logs

# shellcheck source=../lib/debian_source.sh
. "$repo/tools/lib/debian_source.sh"

packages=(
  mingw-w64 libz-mingw-w64-dev
  wine wine32:i386 wine64
  xvfb xdotool imagemagick x11-utils
  # several monitors for the Wine suite: Xorg with the dummy driver, and xrandr
  xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils
  # the native build that the Windows output is compared with
  cmake make g++ libpng-dev zlib1g-dev
  # unpacking Debian's libpng source with its patches
  dpkg-dev
  # the screen grabber of tools/windows/bench.sh
  libx11-dev
  # the setup programs: NSIS builds them, osslsigncode signs them (a test
  # signs with a certificate openssl makes), 7-Zip reads them, and the winget
  # manifests are read back as YAML
  nsis osslsigncode openssl p7zip-full python3-yaml
)
sources=("libpng1.6 $png_upstream libpng-dev $deps/src")

# Wine's 32-bit half comes from the i386 architecture.
add_i386_architecture
install_packages_and_sources "$logs"
unpack_source "${sources[0]}" "$logs"
png_tree=$source_tree
png_version=$source_version

# The objects' debug info and any __FILE__ name the source tree by its own
# name (the folder Debian's source unpacks to), never by the build root, so
# the library's bytes and the debug files of the programs that link it are
# the same wherever the clone lies. The recipe is kept in the stamp: a
# library built another way is built again.
png_name=$(basename "$png_tree")

for triple in "${triples[@]}"; do
  prefix=$deps/$triple
  work=$deps/work-$triple
  cflags="-g -O2 -ffile-prefix-map=$work=/usr/src/$png_name"
  recipe="libpng $png_version; CFLAGS ${cflags//$deps/<deps>}"
  stamp=$prefix/.velmora-libpng-$png_version
  if [ "$(cat "$stamp" 2>/dev/null)" = "$recipe" ] && [ -f "$prefix/lib/libpng16.a" ]; then
    say "libpng $png_version for $triple already built"
    continue
  fi
  command -v "$triple-gcc" >/dev/null || die "$triple-gcc not found"
  say "building static libpng $png_version for $triple (log: $logs/libpng-$triple.log)"
  rm -rf "$work" "$prefix"
  cp -a "$png_tree" "$work"
  (
    cd "$work"
    logged "$logs/libpng-$triple.log" env LC_ALL=C TZ=UTC \
      CPPFLAGS="-I/usr/$triple/include" LDFLAGS="-L/usr/$triple/lib" CFLAGS="$cflags" \
      ./configure --host="$triple" --prefix="$prefix" \
        --disable-shared --enable-static
    logged "$logs/libpng-$triple-make.log" make -j2 install
  )
  [ -f "$prefix/lib/libpng16.a" ] || die "libpng16.a for $triple was not built"
  # What the release's notices say of the library linked in: its Debian
  # version and its license, from the tree it was built from.
  mkdir -p "$prefix/share/doc/libpng"
  echo "${sources[0]%% *} $png_version" >"$prefix/share/doc/libpng/debian-source"
  cp "$work/LICENSE" "$prefix/share/doc/libpng/LICENSE"
  rm -rf "$work"
  echo "$recipe" >"$stamp"
done

say "done; Windows libraries in $deps"
