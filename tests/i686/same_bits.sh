#!/usr/bin/env bash
# One case of the 32-bit check (tests/i686/CMakeLists.txt):
#   same_bits.sh I686_RENDER NATIVE_RENDER WORK_DIR RENDER-ARGS...
# Runs the 32-bit x86 velmora-render under qemu-i386 and the native one with
# the same arguments and passes when they write the same frame files, byte
# for byte. Exit code 0: passed; 1: failed, with the details.
set -uo pipefail
i686_render=$1 native_render=$2 work=$3
shift 3
fail() { echo "FAIL: $*"; exit 1; }

case $(od -An -tx1 -j4 -N2 "$i686_render" 2>/dev/null | tr -d ' ') in
  0101) ;;  # ELFCLASS32, little-endian
  *) fail "$i686_render is not a 32-bit program" ;;
esac
[ -x "$native_render" ] || fail "no native renderer at $native_render"
command -v qemu-i386 >/dev/null || fail "no qemu-i386 (qemu-user)"

dir=$work/$(echo "$*" | tr -c 'A-Za-z0-9\n' '_')
rm -rf "$dir"
mkdir -p "$dir/i686" "$dir/native"
start=$SECONDS
qemu-i386 "$i686_render" "$@" --out "$dir/i686" >"$dir/i686.log" 2>&1 ||
  fail "the 32-bit renderer failed: $(tail -n 3 "$dir/i686.log")"
echo "32-bit render under qemu-i386: $((SECONDS - start)) s"
"$native_render" "$@" --out "$dir/native" >"$dir/native.log" 2>&1 ||
  fail "the native renderer failed: $(tail -n 3 "$dir/native.log")"

frames=$(cd "$dir/native" && ls)
[ -n "$frames" ] && [ "$frames" = "$(cd "$dir/i686" && ls)" ] ||
  fail "different frame files: native [$(echo $frames)] i686 [$(cd "$dir/i686" && echo *)]"
differ=()
for f in $frames; do
  cmp -s "$dir/native/$f" "$dir/i686/$f" || differ+=("$f")
done
[ ${#differ[@]} -eq 0 ] || fail "frames differ: ${differ[*]} (in $dir)"
echo "PASS: $(echo "$frames" | wc -l) frames identical"
