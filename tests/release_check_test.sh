#!/usr/bin/env bash
# tools/release/check_dist.py on small release folders made here, with a
# program of the build (ELF) as the file that differs:
#   release_check_test.sh PROGRAM
# compare: the same folders pass; a byte changed in the program's code inside
# a zip is named by file, member and section; a zip whose member differs only
# in its timestamp is named by its header; a file missing on one side is
# named. paths: a folder's path is found in a member's contents as UTF-16
# (as Windows resources hold text) inside a tar.xz, and in a member's name.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
check=$here/tools/release/check_dist.py
pack=$here/tools/release/make_archive.py
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
expect() {  # WHAT STATUS OUTPUT-PATTERN COMMAND...
  local what=$1 want=$2 pattern=$3 out status=0
  shift 3
  out=$("$@" 2>&1) || status=$?
  if [ "$status" != "$want" ] || ! grep -Eq -- "$pattern" <<<"$out"; then
    echo "FAIL: $what (exit $status, wanted $want and /$pattern/):"
    printf '    %s\n' "${out//$'\n'/$'\n'    }"
    failures=$((failures + 1))
  else
    echo "ok: $what"
  fi
}

# The section .text of the program: where a changed byte goes.
text_at=$(readelf -SW "$program" | awk '{for (i = 1; i < NF; i++) if ($i == ".text") print $(i + 3)}')
text_at=$((16#$text_at + 100))
mkdir -p "$work/tree-a/bin" "$work/tree-b/bin" "$work/a" "$work/b"
cp "$program" "$work/tree-a/bin/prog"
cp "$program" "$work/tree-b/bin/prog"
echo notes >"$work/tree-a/notes.txt"
echo notes >"$work/tree-b/notes.txt"
SOURCE_DATE_EPOCH=1700000000 python3 "$pack" "$work/tree-a" "$work/a/r.zip"
SOURCE_DATE_EPOCH=1700000000 python3 "$pack" "$work/tree-b" "$work/b/r.zip"
expect "the same files pass" 0 "all 1 files" python3 "$check" compare "$work/a" "$work/b"

printf '\xcc' | dd of="$work/tree-b/bin/prog" bs=1 seek="$text_at" conv=notrunc status=none
SOURCE_DATE_EPOCH=1700000000 python3 "$pack" "$work/tree-b" "$work/b/r.zip"
expect "a changed instruction is named by member and section" 1 \
  "r.zip: member bin/prog: section \.text: first differing byte at offset 100" \
  python3 "$check" compare "$work/a" "$work/b"

cp "$program" "$work/tree-b/bin/prog"
SOURCE_DATE_EPOCH=1700003600 python3 "$pack" "$work/tree-b" "$work/b/r.zip"
expect "another timestamp is named by the member's header" 1 "r.zip: member bin/prog: header \[date" \
  python3 "$check" compare "$work/a" "$work/b"

rm "$work/b/r.zip"
expect "a missing file is named" 1 "r.zip: only in $work/a" python3 "$check" compare "$work/a" "$work/b"

mkdir -p "$work/tree-c/x64" "$work/dist-c"
printf '%s' "C:/build/velmora-clone" | iconv -t UTF-16LE >"$work/tree-c/x64/res.bin"
python3 "$pack" "$work/tree-c" "$work/dist-c/d.tar.xz"
expect "a path in UTF-16 inside a tar.xz member is found" 1 \
  "d.tar.xz > d.tar > x64/res.bin holds /build/velmora-clone" \
  python3 "$check" paths "$work/dist-c" /build/velmora-clone
expect "paths not held pass" 0 "none of the 1 files" python3 "$check" paths "$work/dist-c" /elsewhere

mkdir -p "$work/tree-d/home-of-someone" "$work/dist-d"
echo x >"$work/tree-d/home-of-someone/f"
python3 "$pack" "$work/tree-d" "$work/dist-d/n.zip"
expect "a path in a member's name is found" 1 "n.zip > home-of-someone/f: its name" \
  python3 "$check" paths "$work/dist-d" home-of-someone

[ "$failures" = 0 ]
