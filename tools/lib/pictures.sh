# Judging screenshots, for every end-to-end suite (X11, Wine, Wayland):
# counts of lit, coloured and changed pixels, likeness, and whether one
# picture is the shrunk copy of another. ImageMagick does the work.
#   . tools/lib/pictures.sh
# shellcheck shell=bash

# lit_pixels FILE [GEOMETRY]: how many pixels are not pure black.
lit_pixels() {
  local crop=()
  [ -n "${2:-}" ] && crop=(-crop "$2" +repage)
  convert "$1" "${crop[@]}" -fill white +opaque black -colorspace gray \
    -format '%[fx:round(mean*w*h)]' info:
}

# colour_pixels FILE COLOUR [GEOMETRY]: how many pixels are exactly that colour.
colour_pixels() {
  local crop=()
  [ -n "${3:-}" ] && crop=(-crop "$3" +repage)
  convert "$1" "${crop[@]}" -fill black +opaque "$2" -fill white -opaque "$2" -colorspace gray \
    -format '%[fx:round(mean*w*h)]' info:
}

# changed_pixels A B: how many pixels two pictures of one size differ in.
changed_pixels() {
  local n
  n=$(compare -metric AE "$1" "$2" null: 2>&1 || true)
  echo "${n%% *}"
}

# pixel_count FILE: width times height.
pixel_count() { local w h; read -r w h <<<"$(identify -format '%w %h' "$1")"; echo $((w * h)); }

# ncc A B: the normalised cross-correlation of two pictures of one size.
ncc() { compare -metric NCC "$1" "$2" null: 2>&1 | cut -d' ' -f1; }

# mirror_match PRIMARY SECONDARY: how alike the secondary's picture is to the
# primary's shrunk to its size ("NCC"), and to that mirrored left to right
# ("CONTROL"), which a copy that merely shows a starry picture would match as
# well. Both are blurred a little, so that a star the shrinking moved by a
# pixel still counts. Writes mirror-*.png beside SECONDARY; prints
# "NCC CONTROL".
mirror_match() {
  local dir size; dir=$(dirname "$2")
  size=$(identify -format '%wx%h' "$2")
  convert "$1" -resize "$size!" -blur 0x2 "$dir/mirror-primary.png"
  convert "$2" -blur 0x2 "$dir/mirror-secondary.png"
  convert "$dir/mirror-primary.png" -flop "$dir/mirror-control.png"
  echo "$(ncc "$dir/mirror-primary.png" "$dir/mirror-secondary.png")" \
    "$(ncc "$dir/mirror-control.png" "$dir/mirror-secondary.png")"
}

# is_shrunk_copy NCC CONTROL: whether mirror_match's figures say "a copy".
# A copy matches closely; the mirrored control only sets how much a starry
# picture matches by chance, and two explosions side by side near the middle
# lift it to about 0.4, so the copy must beat it by a margin rather than the
# control stay low. Measured: a copy 0.99 or more, another moment of the
# battle at most 0.42.
is_shrunk_copy() {
  awk -v m="${1:-0}" -v c="${2:-1}" 'BEGIN { exit !(m >= 0.8 && m - c >= 0.4) }'
}
# shellcheck disable=SC2034  # read by the suites that source this file
copy_rule="likeness at least 0.8 and 0.4 above the mirrored control"
