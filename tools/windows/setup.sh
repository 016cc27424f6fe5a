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
# shellcheck source=common.sh
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"
take_build_root setup.sh "$@"

# The libpng that the Windows builds link: Debian 12's libpng 1.6.39, with the
# same Debian revision as the native libpng-dev when its source is still
# offered (else the newest 1.6.39 revision), so that the Windows programs
# decode and encode PNG exactly as the native ones do.
png_upstream=1.6.39
triples=(i686-w64-mingw32 x86_64-w64-mingw32)

deps=$build_root/windows-deps
logs=$deps/logs
mkdir -p "$logs"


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
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" = installed ] || missing+=("$p")
done

src_list=/etc/apt/sources.list.d/velmora-deb-src.sources
png_dir=$deps/src
native_png=$(dpkg-query -W -f='${Version}' libpng-dev 2>/dev/null || true)
# A source already fetched while the same native revision was installed is
# reused.
have_png_source=no
if [ -f "$png_dir/.velmora-native" ] && [ "$(cat "$png_dir/.velmora-native")" = "$native_png" ] &&
   ls "$png_dir"/libpng1.6_$png_upstream-*.dsc >/dev/null 2>&1; then
  have_png_source=yes
fi

need_update=no
if [ ${#missing[@]} -gt 0 ] || [ "$have_png_source" = no ]; then
  [ "$(id -u)" = 0 ] || die "needs root to install: ${missing[*]:-libpng source}"
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    say "adding the i386 architecture"
    dpkg --add-architecture i386
  fi
  if [ ! -f "$src_list" ]; then
    [ -f /etc/apt/sources.list.d/debian.sources ] ||
      die "no /etc/apt/sources.list.d/debian.sources to mirror for deb-src"
    say "adding deb-src entries ($src_list)"
    sed -e 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources >"$src_list"
  fi
  # The package lists are read again only when something is to be installed
  # or the source index is not there yet.
  if [ ${#missing[@]} -gt 0 ] || ! apt-cache showsrc libpng1.6 2>/dev/null | grep -q "^Version: $png_upstream-"; then
    need_update=yes
  fi
fi

if [ "$need_update" = yes ]; then
  say "apt-get update (log: $logs/apt-update.log)"
  logged "$logs/apt-update.log" apt-get update
fi

if [ ${#missing[@]} -gt 0 ]; then
  say "installing ${missing[*]} (log: $logs/apt-install.log)"
  logged "$logs/apt-install.log" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y "${missing[@]}"
else
  say "packages already installed"
fi

if [ "$have_png_source" = no ]; then
  native_png=$(dpkg-query -W -f='${Version}' libpng-dev 2>/dev/null || true)
  offered=$(apt-cache showsrc libpng1.6 | sed -n 's/^Version: //p' | grep "^$png_upstream-" | sort -uVr || true)
  # The native revision first, then the newer ones; a mirror may lack some
  # revision's files (security updates, above all), so take the first that
  # downloads whole.
  candidates=$( (echo "$offered" | grep -xF "$native_png" || true; echo "$offered") | awk 'NF && !seen[$0]++')
  [ -n "$candidates" ] || die "no libpng1.6 $png_upstream source offered"
  fetched=no
  for png_version in $candidates; do
    say "fetching Debian's libpng1.6 $png_version source"
    rm -rf "$png_dir"
    mkdir -p "$png_dir"
    if (cd "$png_dir" && apt-get source --download-only "libpng1.6=$png_version") \
        >"$logs/apt-source.log" 2>&1; then
      fetched=yes
      break
    fi
    say "libpng1.6 $png_version could not be fetched (see $logs/apt-source.log)"
  done
  [ "$fetched" = yes ] || die "no libpng1.6 $png_upstream source could be fetched"
  echo "$native_png" >"$png_dir/.velmora-native"
fi
dsc=$(ls "$png_dir"/libpng1.6_$png_upstream-*.dsc 2>/dev/null | sort -V | tail -n 1 || true)
[ -n "$dsc" ] || die "no libpng1.6 source in $png_dir"
png_version=$(basename "$dsc" .dsc)
png_version=${png_version#libpng1.6_}

# Unpack once, with Debian's patches applied, into a pristine tree that each
# target copies before configuring (the build happens out of that copy).
png_tree=$png_dir/libpng1.6-$png_upstream
if [ ! -f "$png_tree/.velmora-unpacked" ]; then
  rm -rf "$png_tree"
  (cd "$png_dir" && logged "$logs/dpkg-source.log" \
    dpkg-source --no-check -x "$(basename "$dsc")" "$(basename "$png_tree")")
  touch "$png_tree/.velmora-unpacked"
fi

for triple in "${triples[@]}"; do
  prefix=$deps/$triple
  stamp=$prefix/.velmora-libpng-$png_version
  if [ -f "$stamp" ] && [ -f "$prefix/lib/libpng16.a" ]; then
    say "libpng $png_version for $triple already built"
    continue
  fi
  command -v "$triple-gcc" >/dev/null || die "$triple-gcc not found"
  say "building static libpng $png_version for $triple (log: $logs/libpng-$triple.log)"
  work=$deps/work-$triple
  rm -rf "$work" "$prefix"
  cp -a "$png_tree" "$work"
  (
    cd "$work"
    logged "$logs/libpng-$triple.log" env \
      CPPFLAGS="-I/usr/$triple/include" LDFLAGS="-L/usr/$triple/lib" \
      ./configure --host="$triple" --prefix="$prefix" \
        --disable-shared --enable-static
    logged "$logs/libpng-$triple-make.log" make -j2 install
  )
  [ -f "$prefix/lib/libpng16.a" ] || die "libpng16.a for $triple was not built"
  rm -rf "$work"
  touch "$stamp"
done

say "done; Windows libraries in $deps"
