#!/usr/bin/env bash
# Builds one Velmora setup program with makensis from
# platform/win32/velmora-setup.nsi:
#
#   tools/windows/installer.sh --version V --arch x64|x86 --scr FILE --out FILE
#
# x64 packs the 64-bit saver on NSIS's 64-bit stub, x86 the 32-bit one on the
# 32-bit stub. When VELMORA_SIGN_CERT and VELMORA_SIGN_KEY are set
# (tools/windows/sign.sh), the uninstaller is signed before it is packed and
# the setup after it is built; the saver is packed as given (sign it first).
# The same inputs give the same bytes: no file time and no clock is recorded.
set -euo pipefail

script_tag=installer
# shellcheck source=../lib/common.sh
. "$(dirname "${BASH_SOURCE[0]}")/../lib/common.sh"
version='' arch='' scr='' out=''
while [ $# -gt 0 ]; do
  case $1 in
    --version) version=$2; shift 2 ;;
    --arch) arch=$2; shift 2 ;;
    --scr) scr=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    *) die "unknown argument $1" ;;
  esac
done
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || die "--version needs MAJOR.MINOR.PATCH, not '$version'"
case $arch in x64|x86) ;; *) die "--arch must be x64 or x86" ;; esac
[ -f "$scr" ] || die "no saver $scr"
[ -n "$out" ] || die "--out is needed"
command -v makensis >/dev/null || die "makensis not found (tools/windows/setup.sh installs nsis)"

signing_wanted() { [ -n "${VELMORA_SIGN_CERT:-}" ] && [ -n "${VELMORA_SIGN_KEY:-}" ]; }
out=$(realpath -m "$out")
mkdir -p "$(dirname "$out")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The license page shows Windows text: CRLF line ends.
sed 's/$/\r/' "$repo/LICENSE" >"$work/LICENSE.txt"
cp "$scr" "$work/Velmora.scr"

defines=(-DVERSION="$version" -DARCH="$arch" -DSCR="$work/Velmora.scr"
         -DLICENSE_FILE="$work/LICENSE.txt" -DOUTFILE="$work/setup.exe")
if signing_wanted; then
  # makensis writes the uninstaller to a file, runs this on it and packs the
  # signed file.
  defines+=(-DSIGN_COMMAND="bash $(printf %q "$repo/tools/windows/sign.sh") %1")
fi
logged "$work/makensis.log" env LC_ALL=C TZ=UTC makensis -V2 -NOCD "${defines[@]}" \
  "$repo/platform/win32/velmora-setup.nsi"
if signing_wanted; then
  bash "$repo/tools/windows/sign.sh" "$work/setup.exe"
fi
mv "$work/setup.exe" "$out"
say "$(basename "$out"): $(stat -c %s "$out") bytes"
