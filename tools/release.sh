#!/usr/bin/env bash
# Builds everything a user downloads, from clean build trees, into dist/:
#   Velmora-<version>-windows.zip        both .scr files (x64/, x86/), stripped, with
#                                        README.txt, LICENSE.txt, THIRD-PARTY-NOTICES.txt
#   Velmora-<version>-windows-debug.zip  their debug files (x64/Velmora.scr.debug, ...)
#   velmora_<version>_amd64.deb          the Linux program and xscreensaver hack
#   velmora_<version>_amd64-debug.tar.xz the Linux program's debug file, when the
#                                        package build leaves one (deb/debug/velmora.debug)
#   Velmora-<version>-setup-x64.exe      the setup programs (tools/windows/installer.sh),
#   Velmora-<version>-setup-x86.exe      each with the saver of its bitness
#   winget/                              the winget manifests of the setups
#                                        (tools/release/winget.py), downloaded from
#                                        $VELMORA_RELEASE_URL (a placeholder unless set)
#   SHA256SUMS                           of the files above, winget/ left out
# With VELMORA_SIGN_CERT and VELMORA_SIGN_KEY (tools/windows/sign.sh; and
# VELMORA_SIGN_TIMESTAMP for a timestamp server) both .scr files, the setups
# and their uninstaller are signed; without them nothing is.
# The same commit gives the same bytes anywhere: timestamps come from
# SOURCE_DATE_EPOCH (the commit's time unless set), file order is fixed, the
# compilers write fixed names for the folders (-ffile-prefix-map), and
# nothing records the build's time, place, user, umask or locale.
#
#   tools/release.sh [--check]
# --check is the test a reader runs: it clones the current commit twice, at
# different paths, and builds the release in each clone (the libraries
# included) with another umask, locale, time zone and home; it fails unless
# both dist/ folders are the same byte for byte, and names the first
# differing member or section of each file that is not, and fails when any
# file, archive member or section holds the path of a clone, of this
# checkout or of a home folder. It then leaves the first clone's files in dist/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
check=no
case ${1:-} in
  --check) check=yes ;;
  '') ;;
  *) echo "release.sh: unknown argument $1" >&2; exit 2 ;;
esac
# Sorting and sums read the same everywhere. The generator is part of the
# recipe too: the compilers run in other folders under Ninja than under make,
# and debug info records the folder.
export LC_ALL=C TZ=UTC CMAKE_GENERATOR="Unix Makefiles"

version=$(sed -n 's/^project(Velmora VERSION \([0-9.]*\) .*/\1/p' "$root/CMakeLists.txt")
[ -n "$version" ] || { echo "release.sh: no version in CMakeLists.txt" >&2; exit 1; }
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 315532800)}
export SOURCE_DATE_EPOCH

say() { echo "release: $*"; }
die() { echo "release: FAILED: $*" >&2; exit 1; }

bash "$root/tools/deps.sh" python3 nsis osslsigncode
case "${VELMORA_SIGN_CERT:+c}${VELMORA_SIGN_KEY:+k}" in
  ''|ck) ;;
  *) die "VELMORA_SIGN_CERT and VELMORA_SIGN_KEY go together" ;;
esac
release_url=${VELMORA_RELEASE_URL:-https://example.com/velmora/releases/$version}
bash "$root/tools/windows/setup.sh" --build-root "$root/build" >/dev/null

# windows_arch ARCH WORK: Velmora.scr for ARCH in WORK/windows-ARCH, checked
# to be stripped and tied to its debug file.
windows_arch() {
  local arch=$1 work=$2 triple=$1-w64-mingw32 tree=$2/windows-$1 sections
  cmake -S "$root" -B "$tree" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-$arch.cmake" \
    -DVELMORA_WINDOWS_DEPS="$root/build/windows-deps/$triple" \
    -DVELMORA_TESTS=OFF -DVELMORA_BENCH=OFF -DVELMORA_WERROR=ON >"$tree.log"
  cmake --build "$tree" --target Velmora -j"$(nproc)" >>"$tree.log"
  sections=$("$triple-objdump" -h "$tree/Velmora.scr" | awk '$1 ~ /^[0-9]+$/ {print $2}')
  ! grep -q '^\.debug' <<<"$sections" || die "$tree/Velmora.scr has debug sections"
  grep -qx '\.gnu_debuglink' <<<"$sections" || die "$tree/Velmora.scr has no .gnu_debuglink"
  say "$arch: Velmora.scr $(stat -c %s "$tree/Velmora.scr") bytes," \
      "Velmora.scr.debug $(stat -c %s "$tree/Velmora.scr.debug") bytes"
}

# build_all WORK DIST: clean trees under WORK, the files in DIST.
build_all() {
  local work=$1 dist=$2 arch folder maps=()
  rm -rf "$work" "$dist"
  mkdir -p "$work" "$dist"
  local stage=$work/zip/Velmora-$version-windows debug=$work/debug-zip/Velmora-$version-windows
  for arch in x86_64 i686; do
    folder=x64; [ "$arch" = i686 ] && folder=x86
    say "Velmora.scr for $arch"
    windows_arch "$arch" "$work"
    mkdir -p "$stage/$folder" "$debug/$folder"
    cp "$work/windows-$arch/Velmora.scr" "$stage/$folder/"
    if [ -n "${VELMORA_SIGN_CERT:-}" ]; then
      bash "$root/tools/windows/sign.sh" "$stage/$folder/Velmora.scr"
    fi
    cp "$work/windows-$arch/Velmora.scr.debug" "$debug/$folder/"
    maps+=("$folder\\Velmora.scr=$work/windows-$arch/Velmora.scr.map")
  done
  python3 "$root/tools/release/notices.py" "$stage/THIRD-PARTY-NOTICES.txt" \
    "$root/build/windows-deps" "${maps[@]}"
  # Plain text for Windows: CRLF line ends.
  sed "s/@VERSION@/$version/; s/\$/\r/" "$root/tools/release/README-windows.txt" >"$stage/README.txt"
  sed 's/$/\r/' "$root/LICENSE" >"$stage/LICENSE.txt"
  python3 "$root/tools/release/make_archive.py" "$work/zip" "$dist/Velmora-$version-windows.zip"
  python3 "$root/tools/release/make_archive.py" "$work/debug-zip" \
    "$dist/Velmora-$version-windows-debug.zip"

  for folder in x64 x86; do
    say "the setup for $folder"
    bash "$root/tools/windows/installer.sh" --version "$version" --arch "$folder" \
      --scr "$stage/$folder/Velmora.scr" --out "$dist/Velmora-$version-setup-$folder.exe"
  done
  python3 "$root/tools/release/winget.py" "$dist" "$version" "$release_url"

  say "the Debian package"
  local deb
  deb=$(bash "$root/tools/linux_package.sh" --build-root "$work/linux" | tail -n 1)
  cp "$deb" "$dist/"
  # Its program's debug file goes where the debugger looks for it once the
  # archive is unpacked at /: /usr/lib/debug/<the program's path>.debug.
  local debug_file=$work/linux/deb/debug/velmora.debug program
  if [ -f "$debug_file" ]; then
    program=$(dpkg-deb -c "$deb" | awk '$1 ~ /^-/ && $NF ~ /\/velmora$/ {print $NF}' | head -n 1)
    [ -n "$program" ] || die "no program velmora in $deb"
    program=${program#./}
    mkdir -p "$work/linux-debug/usr/lib/debug/$(dirname "$program")"
    cp "$debug_file" "$work/linux-debug/usr/lib/debug/$(dirname "$program")/"
    python3 "$root/tools/release/make_archive.py" "$work/linux-debug" \
      "$dist/$(basename "$deb" .deb)-debug.tar.xz"
  else
    say "no debug file of the Linux program ($debug_file): the package build leaves none yet"
  fi

  # The list must not name itself: the redirection makes SHA256SUMS before
  # find runs, and its sum would be the empty file's.
  (cd "$dist" && find . -maxdepth 1 -type f ! -name SHA256SUMS -printf '%P\n' | sort |
     xargs sha256sum -- >SHA256SUMS)
  # What a user runs on the download must say OK for every file.
  (cd "$dist" && sha256sum --quiet --strict -c SHA256SUMS) || die "SHA256SUMS does not check"
}

if [ "$check" = no ]; then
  build_all "$root/build/release-work" "$root/dist"
  say "dist/:"
  (cd "$root/dist" && ls -l && cat SHA256SUMS)
  exit 0
fi

# --- the check: two clones, two builds ------------------------------------------
commit=$(git -C "$root" rev-parse HEAD)
[ -z "$(git -C "$root" status --porcelain --untracked-files=no)" ] ||
  say "note: the check builds commit $commit; changes not committed are not in it"
base=$root/build/release-check
rm -rf "$base"
# Two places of different depth and name, each with its own build trees.
clone_a=$base/a/velmora
clone_b=$base/another-place/deeper/vm-src
src=$root/build/windows-deps/src

# clone_and_build DIR UMASK LOCALE TZ: a fresh clone of the commit at DIR,
# released there. It gets the libpng source package that setup.sh fetched
# here (as downloaded, not unpacked), and builds the library itself.
clone_and_build() {
  local dir=$1 start=$SECONDS
  say "building in $dir (umask $2, LANG $3, TZ $4; log: $dir.log)"
  mkdir -p "$(dirname "$dir")"
  if ! (
    umask "$2"
    git clone --quiet --no-checkout "$root" "$dir"
    git -C "$dir" checkout --quiet --detach "$commit"
    mkdir -p "$dir/build/windows-deps/src" "$dir.home"
    cp "$src"/*.dsc "$src"/*.tar.* "$src/.velmora-native" "$dir/build/windows-deps/src/"
    env -u LC_ALL LANG="$3" TZ="$4" HOME="$dir.home" bash "$dir/tools/release.sh"
  ) >"$dir.log" 2>&1; then
    tail -n 40 "$dir.log" >&2
    die "the release build in $dir failed (log: $dir.log)"
  fi
  say "built in $dir in $((SECONDS - start)) s"
}

clone_and_build "$clone_a" 022 C.UTF-8 UTC
clone_and_build "$clone_b" 077 C Pacific/Chatham

status=0
python3 "$root/tools/release/check_dist.py" compare "$clone_a/dist" "$clone_b/dist" || status=1
forbidden=("$clone_a" "$clone_b" "$base" "$root" "$clone_a.home" "$clone_b.home")
# Anything under the real home too.
[ "${HOME:-/}" = / ] || forbidden+=("${HOME%/}/")
for dir in "$clone_a" "$clone_b"; do
  python3 "$root/tools/release/check_dist.py" paths "$dir/dist" "${forbidden[@]}" || status=1
done
[ "$status" = 0 ] || die "the two clones' releases differ or name their folders (see above)"

rm -rf "$root/dist"
cp -r "$clone_a/dist" "$root/dist"
say "reproducible: two clones at different paths gave the same bytes for every file; dist/:"
(cd "$root/dist" && ls -l && cat SHA256SUMS)
