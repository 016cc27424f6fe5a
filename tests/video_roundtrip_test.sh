#!/usr/bin/env bash
# velmora-render's video stream, read by a real decoder: ffmpeg turns a short
# YUV4MPEG2 stream into a lossless FFV1 file and back into PNG frames, and
# every frame must match the renderer's own PNG of it within 3/255 per
# channel (the 8-bit YUV steps of the conversion; measured: 2/255 at most).
set -euo pipefail
render=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for tool in ffmpeg compare; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (tools/deps.sh)"; exit 1; }
done

"$render" --frames 60 --every 20 --size 160x96 --seed 5 --out "$work/png" --y4m "$work/battle.y4m" >/dev/null
# Through a pipe as well, as the README shows it: the same bytes.
"$render" --frames 60 --size 160x96 --seed 5 --y4m - 2>/dev/null > "$work/piped.y4m"
cmp -s "$work/battle.y4m" "$work/piped.y4m" || { echo "FAIL: the piped stream differs"; exit 1; }

ffmpeg -v error -i "$work/battle.y4m" -c:v ffv1 "$work/battle.mkv"
count=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames \
  -of csv=p=0 "$work/battle.mkv")
rate=$(ffprobe -v error -select_streams v:0 -show_entries stream=r_frame_rate -of csv=p=0 "$work/battle.mkv")
[ "$count" = 60 ] || { echo "FAIL: $count frames in the video, not 60"; exit 1; }
[ "$rate" = 40/1 ] || { echo "FAIL: frame rate $rate, not 40/1"; exit 1; }
ffmpeg -v error -i "$work/battle.mkv" -pix_fmt rgb24 "$work/decoded-%05d.png"

failures=0
for n in 00020 00040 00060; do
  # Peak absolute error, in 16-bit steps: 3/255 is 771.
  peak=$(compare -metric PAE "$work/png/frame-$n.png" "$work/decoded-$n.png" null: 2>&1 | cut -d' ' -f1 || true)
  if [ -z "$peak" ] || [ "${peak%.*}" -gt 771 ]; then
    echo "FAIL: frame $n differs by $peak/65535 after the round trip"
    failures=$((failures + 1))
  fi
done
[ "$failures" -eq 0 ] && echo "video round trip: 60 frames at 40/s, every compared frame within 3/255"
exit "$failures"
