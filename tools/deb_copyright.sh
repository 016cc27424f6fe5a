#!/usr/bin/env bash
# Writes the Debian package's machine-readable copyright file:
#   tools/deb_copyright.sh PROGRAM LICENSE OUT [PROGRAM...]
# Velmora's own license (LICENSE, MIT) and, in the header's comment, every
# shared library the programs link directly, with the Debian package that
# provides it on this machine and that package's version, so the notice
# names what the package was really built against. The programs are the
# first and any after OUT (the Wayland half links libraries of its own).
set -euo pipefail
program=$1 license=$2 out=$3
programs=("$program" "${@:4}")

die() { echo "deb_copyright.sh: $*" >&2; exit 1; }

# owner PATH: the package (name:arch) that ships the library file. With
# merged /usr a file may be registered under /lib or /usr/lib, by its
# link's name or its target's.
owner() {
  local path=$1 real candidate found
  real=$(readlink -f "$path")
  for candidate in "$path" "$real" "${path#/usr}" "/usr${path}" "${real#/usr}" "/usr${real}"; do
    found=$(dpkg-query -S "$candidate" 2>/dev/null | head -n 1) || continue
    [ -n "$found" ] && { echo "${found%%: *}"; return 0; }
  done
  return 1
}

needed='' resolved=''
for one in "${programs[@]}"; do
  more=$(objdump -p "$one" | awk '$1 == "NEEDED" { print $2 }')
  [ -n "$more" ] || die "$one links no shared library (not a dynamic program?)"
  needed+=$more$'\n'
  # Every library the loader brings in for the program, and where from: the
  # ones it links directly and those they link (zlib comes with libpng).
  more=$(ldd "$one" | awk '$2 == "=>" { print $1, $3 }') || die "ldd $one failed"
  resolved+=$more$'\n'
done
# A library two programs link is named once; one linked directly by either
# counts as direct.
needed=$(grep . <<<"$needed" | LC_ALL=C sort -u)
resolved=$(grep . <<<"$resolved" | LC_ALL=C sort -u)

direct=() indirect=()
while read -r soname path; do
  [ -e "$path" ] || die "$soname: not found on this machine"
  package=$(owner "$path") || die "$soname ($path): no Debian package ships it"
  version=$(dpkg-query -W -f='${Version}' "$package") || die "no version for $package"
  if grep -qxF "$soname" <<<"$needed"; then
    direct+=(" ${package%%:*} $version ($soname)")
  else
    indirect+=(" ${package%%:*} $version ($soname)")
  fi
done <<<"$resolved"
[ ${#direct[@]} = "$(wc -w <<<"$needed")" ] || die "ldd did not resolve every library $program links"
# Sorted, so that the file does not depend on the loader's order.
sorted() { printf '%s\n' "$@" | LC_ALL=C sort; }

{
  echo "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
  echo "Upstream-Name: Velmora"
  echo "Upstream-Contact: Velmora developers <velmora@example.org>"
  echo "Comment: velmora links the shared libraries of these Debian packages, named"
  echo " with the version it was built against; each package's copyright and"
  echo " license are in /usr/share/doc/<package>/copyright."
  echo " ."
  echo " Linked directly:"
  sorted "${direct[@]}"
  echo " ."
  echo " Loaded through those:"
  sorted "${indirect[@]}"
  echo
  echo "Files: *"
  sed -n 's/^Copyright (c) \(.*\)$/Copyright: \1/p' "$license"
  echo "License: Expat"
  echo
  echo "License: Expat"
  # The license's text after its title and copyright line, as a field's
  # continuation lines: blank lines become " .".
  awk 'NR > 3 { if ($0 == "") print " ."; else print " " $0 }' "$license" | sed '1{/^ \.$/d}'
} >"$out"
grep -q '^Copyright: ' "$out" || die "no copyright line in $license"
