#!/usr/bin/env bash
# velmora-render's command line as a real process meets it: good runs write
# the frames asked for, unwritable places fail with a message and a non-zero
# exit, and --version answers.
set -u
render=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# expect_error "<message part>" args...
expect_error() {
  local want=$1; shift
  local out code
  out=$("$render" "$@" 2>&1); code=$?
  [ "$code" -ne 0 ] || fail "exit 0 for: $*"
  grep -q -- "$want" <<<"$out" || fail "no '$want' in output for: $* -> $out"
}

# Where the output cannot go (the refused arguments themselves are a table
# of the option parser's test, frame_run_options_test.cpp).
expect_error "cannot write" --frames 1 --size 8x8 --y4m "$work/no/such/dir/v.y4m"
expect_error "cannot write the video" --frames 1 --size 8x8 --y4m /dev/full
touch "$work/file"
expect_error "cannot create the output directory" --frames 1 --out "$work/file/sub"
mkdir "$work/locked"
chmod 0500 "$work/locked"
if [ "$(id -u)" -ne 0 ]; then  # root writes anyway
  expect_error "cannot write" --frames 1 --out "$work/locked" --size 8x8
fi
expect_error "cannot write" --frames 1 --out /proc/self --size 8x8

version=$("$render" --version) || fail "--version failed"
[[ $version =~ ^velmora-render\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "--version printed: $version"

# A video of 3 frames: the stream header, then three frames of 3 full planes.
"$render" --frames 3 --size 8x6 --y4m "$work/v.y4m" >/dev/null || fail "video run failed"
head -n 1 "$work/v.y4m" | grep -qx "YUV4MPEG2 W8 H6 F40:1 Ip A1:1 C444 XCOLORRANGE=LIMITED" ||
  fail "video header: $(head -n 1 "$work/v.y4m")"
size=$(stat -c %s "$work/v.y4m")
header_bytes=$(head -n 1 "$work/v.y4m" | wc -c)
[ "$size" = $((header_bytes + 3 * (6 + 3 * 8 * 6))) ] || fail "video of $size bytes"

# A good run: frames 2 and 4 of 5, 64x48 PNG each.
"$render" --frames 5 --every 2 --size 64x48 --seed 3 --out "$work/good" >/dev/null ||
  fail "good run failed"
files=$(cd "$work/good" 2>/dev/null && ls | tr '\n' ' ')
[ "$files" = "frame-00002.png frame-00004.png " ] || fail "wrote: $files"
header=$(od -An -tx1 -j12 -N13 "$work/good/frame-00002.png" | tr -d ' \n')
[ "$header" = "49484452000000400000003008" ] || fail "IHDR: $header"

# Same seed, same frames.
"$render" --frames 4 --every 4 --size 64x48 --seed 3 --out "$work/again" >/dev/null
cmp -s "$work/good/frame-00004.png" "$work/again/frame-00004.png" || fail "frames differ"

[ "$failures" -eq 0 ] && echo "render command line: all cases passed"
exit "$failures"
