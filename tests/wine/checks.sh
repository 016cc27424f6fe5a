# Cases on the Windows programs' output and on the built files; sourced by
# tests/e2e_case.sh.
# shellcheck shell=bash disable=SC2154  # globals of the suite file, the session and lib.sh

# need_program ARCH FILE: PROGRAM=the file in ARCH's build tree, and the
# native renderer; skips when ARCH does not run here or either is missing.
need_programs() {
  use_wine
  need_arch "$1"
  program=$(tree_of "$1")/$2
  [ -f "$program" ] || skip "no $program"
  [ -x "$native_render" ] || skip "no native renderer at $native_render"
}

# render_native ARGS DIR: the native renderer's frames into DIR.
render_native() {
  mkdir -p "$2"
  # shellcheck disable=SC2086
  "$native_render" $1 --out "$2" >"$2.log" 2>&1 ||
    fail "native renderer failed: $(tail -n 3 "$2.log")"
}

# render_wine ARCH ARGS DIR: the frames of $program under ARCH's Wine into DIR.
render_wine() {
  mkdir -p "$3"
  # shellcheck disable=SC2086
  run_wine "$(loader_for "$1")" 300 "$3.log" "$program" $2 --out "$(win_path "$3")"
  [ "$run_rc" = 0 ] || fail "exit code $run_rc: $(tail -n 3 "$3.log")"
  note "$1 render took $run_ms ms"
}

# expect_same_frames A B: passes when the two folders hold the same frame
# files with the same bytes; else fails with where the pixels differ.
expect_same_frames() {
  local a=$1 b=$2 f list_a list_b diffs=() detail=()
  list_a=$(cd "$a" && ls)
  list_b=$(cd "$b" && ls)
  if [ -z "$list_a" ] || [ "$list_a" != "$list_b" ]; then
    fail "different frame files: reference [${list_a//$'\n'/ }] windows [${list_b//$'\n'/ }]"
  fi
  for f in $list_a; do
    cmp -s "$a/$f" "$b/$f" || diffs+=("$f")
  done
  [ ${#diffs[@]} -eq 0 ] && pass "$(echo "$list_a" | wc -l) frames identical"
  for f in "${diffs[@]}"; do
    local px box
    px=$(changed_pixels "$a/$f" "$b/$f")
    if [ "$px" = 0 ]; then
      detail+=("$f: PNG bytes differ, pixels equal ($(cmp "$a/$f" "$b/$f" | head -n 1))")
    else
      box=$(convert "$a/$f" "$b/$f" -compose difference -composite -threshold 0 -trim \
        -format '%wx%h%X%Y' info: 2>/dev/null || true)
      detail+=("$f: $px pixels differ, within $box")
    fi
  done
  fail "${detail[@]}"
}

# Same bits everywhere: the Windows renderer writes the very bytes the native
# one writes for the same seed and size.
case_same_bits() {  # ARCH RENDER-ARGS
  local arch=$1 args=$2 a=$case_dir/native b=$case_dir/windows
  need_programs "$arch" velmora-render.exe
  render_native "$args" "$a"
  render_wine "$arch" "$args" "$b"
  expect_same_frames "$a" "$b"
}

# expect_path LOG PATH: velmora-d3d9-frames drew on that path (it says which).
expect_path() {
  tr -d '\r' <"$1" | grep -qx "path $2" || fail "not drawn on the $2 path: $(head -n 3 "$1" | tr '\n' ' ')"
}

# The Windows saver's software path (VELMORA_RENDERER=software, or chosen
# because Direct3D 9 is missing) presents the reference's very bits: the
# frames are read back from the window that GDI presented them into.
case_software_frames() {  # ARCH PATH RENDER-ARGS
  local arch=$1 args=$3 a=$case_dir/reference b=$case_dir/software
  need_programs "$arch" velmora-d3d9-frames.exe
  use_path "$2"
  render_native "$args" "$a"
  render_wine "$arch" "$args" "$b"
  expect_path "$b.log" software
  expect_same_frames "$a" "$b"
}

# The Direct3D 9 backend against the software reference: the same battle,
# read back from the device, must show the same picture. Texture filtering
# and blending may round differently, and the differences add up where many
# additive particles overlap, so a small per-pixel tolerance is allowed: no
# pixel off by more than 8 %, and at most 1 % of them by more than 2 %.
case_d3d9_frames() {  # ARCH RENDER-ARGS (the size must be 640x360)
  local arch=$1 args=$2 a=$case_dir/reference b=$case_dir/d3d9 f far near problems=()
  need_programs "$arch" velmora-d3d9-frames.exe
  use_path d3d9
  render_native "$args" "$a"
  render_wine "$arch" "$args" "$b"
  expect_path "$b.log" direct3d9
  local frames; frames=$(cd "$a" && ls)
  [ -n "$frames" ] || problems+=("the reference wrote no frames")
  for f in $frames; do
    if [ ! -f "$b/$f" ]; then problems+=("$f missing"); continue; fi
    far=$(compare -metric AE -fuzz 8% "$a/$f" "$b/$f" null: 2>&1 | cut -d' ' -f1)
    near=$(compare -metric AE -fuzz 2% "$a/$f" "$b/$f" null: 2>&1 | cut -d' ' -f1)
    note "$f: $near pixels off by more than 2 %, $far by more than 8 %"
    [ "$far" = 0 ] || problems+=("$f: $far pixels off by more than 8 %")
    [ "${near%%.*}" -le $((640 * 360 / 100)) ] 2>/dev/null ||
      problems+=("$f: $near pixels off by more than 2 %")
  done
  [ ${#problems[@]} -eq 0 ]
  verdict $? "${problems[@]}"
}

# own_objects ARCH: Velmora's own object files in ARCH's build tree (the
# runtime libraries and GoogleTest, built for the contract test, are not
# ours); skips when there are none.
own_objects() {
  objects=$(find "$(tree_of "$1")" -name '*.obj' -not -path '*/CMakeFiles/CMake*' \
    -not -path '*/googletest/*' 2>/dev/null || true)
  if [ -z "$objects" ] || ! command -v "$1-w64-mingw32-objdump" >/dev/null; then
    skip "no $1 objects"
  fi
}

# The 32-bit build must do its float maths in SSE2, as the native builds do;
# x87 arithmetic would round through 80-bit registers and give other bits.
case_no_x87() {
  own_objects i686
  local x87
  # shellcheck disable=SC2086
  x87=$(i686-w64-mingw32-objdump -d --no-show-raw-insn $objects |
    grep -E '^\s+[0-9a-f]+:\s+f(add|sub|subr|mul|div|divr|sqrt|sin|cos|sincos|patan|ptan|prem|prem1|rndint|scale|yl2x|yl2xp1|2xm1|iadd|isub|imul|idiv)p?\b' || true)
  [ -z "$x87" ]
  verdict $? "$(echo "$x87" | head -n 5)"
}

# Transcendental functions of the C library are not correctly rounded and
# differ between the Windows runtime and glibc; Velmora's own code must not
# call them (sqrt is exact, and so are rounding functions).
case_no_libm() {  # ARCH
  local arch=$1 calls
  own_objects "$arch"
  # shellcheck disable=SC2086
  calls=$("$arch-w64-mingw32-nm" -u $objects 2>/dev/null | awk '{print $NF}' | sed 's/^_//' |
    grep -Ex '(a?(sin|cos|tan)h?|atan2|exp2?|expm1|log(2|10|1p)?|pow|hypot|cbrt|erfc?|[lt]gamma|fmod|remainder)[fl]?' |
    sort -u | tr '\n' ' ' || true)
  [ -z "$calls" ]
  verdict $? "calls: $calls"
}

# What the saver's executable must be, readable without running it: a GUI
# program of its bitness, with a manifest for common controls 6 run as the
# invoking user, and no registry access (no ADVAPI32).
case_scr_file() {  # ARCH
  local arch=$1 scr headers text problems=()
  scr=$(tree_of "$arch")/Velmora.scr
  [ -f "$scr" ] || skip "no Velmora.scr built yet"
  headers=$("$arch-w64-mingw32-objdump" -p "$scr")
  local want_magic=PE32; [ "$arch" = x86_64 ] && want_magic=PE32+
  grep -Fq "($want_magic)" <<<"$headers" || problems+=("not $want_magic")
  grep -Eq '^Subsystem.*\(Windows GUI\)' <<<"$headers" || problems+=("not a Windows GUI program")
  grep -iq 'DLL Name: advapi32' <<<"$headers" && problems+=("imports ADVAPI32")
  text=$(strings -n 8 "$scr")
  grep -q 'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"' <<<"$text" ||
    problems+=("no manifest dependency on common controls 6.0.0.0")
  grep -q 'requestedExecutionLevel level="asInvoker"' <<<"$text" ||
    problems+=("no asInvoker execution level")
  # The version resource carries the project's version as file and product version.
  local version wide
  version=$(sed -n 's/^#define VELMORA_VERSION_QUAD "\(.*\)"$/\1/p' \
    "$(tree_of "$arch")/generated/base/version.h" 2>/dev/null)
  wide=$(strings -el -n 3 "$scr")
  if [ -z "$version" ]; then
    problems+=("no generated base/version.h in the build tree")
  else
    for key in FileVersion ProductVersion; do
      grep -A1 -x "$key" <<<"$wide" | grep -qx "$version" || problems+=("no $key $version")
    done
  fi
  [ ${#problems[@]} -eq 0 ]
  verdict $? "${problems[@]}"
}

# A Windows program that tests itself on the render path PATH: it passes when
# it ends with 0 (and is skipped when it ends with 77). See
# velmora_add_wine_test.
case_program() {  # ARCH PATH TIMEOUT_S PROGRAM ARGS...
  local arch=$1 path=$2 limit=$3 program=$4 rc=0
  shift 4
  use_wine
  use_path "$path"
  need_arch "$arch"
  [ -f "$program" ] || skip "no $program"
  timeout -k 2 "$limit" "$(loader_for "$arch")" "$program" "$@" </dev/null || rc=$?
  case $rc in
    0) pass ;;
    77) skip "$(basename "$program") skipped itself" ;;
    124) fail "$(basename "$program") did not end in time" ;;
    *) fail "$(basename "$program") ended with exit code $rc" ;;
  esac
}

# The saver ships stripped (cmake/SplitDebug.cmake): no debug section, a
# .gnu_debuglink naming Velmora.scr.debug with that file's CRC, and the debug
# file describes this very program: the program's entry point is its start-up
# function there, and WinMain's address leads to Velmora's own source, under
# the fixed name the build gives the source folder.
case_scr_debug() {  # ARCH
  local arch=$1 scr dbg problems=() sections link name crc start entry line
  local tool=$1-w64-mingw32
  scr=$(tree_of "$arch")/Velmora.scr
  dbg=$scr.debug
  [ -f "$scr" ] && [ -f "$dbg" ] || skip "no Velmora.scr and Velmora.scr.debug built yet"
  sections=$("$tool-objdump" -h "$scr" | awk '$1 ~ /^[0-9]+$/ {print $2}')
  grep -q '^\.debug' <<<"$sections" && problems+=("debug sections in Velmora.scr")
  # .gnu_debuglink: the file's name, NUL-padded to 4 bytes, then its CRC-32.
  # objdump -s: the address, four groups of four bytes in 36 columns, the text.
  link=$("$tool-objdump" -s -j .gnu_debuglink "$scr" 2>/dev/null | python3 -c '
import re, struct, sys, zlib
data = b""
for line in sys.stdin:
    at = re.match(r" [0-9a-f]+ ", line)
    if at:
        data += bytes.fromhex(line[at.end():at.end() + 36])
if len(data) < 8:
    sys.exit()
name = data[:data.index(b"\0")].decode()
crc, = struct.unpack("<I", data[-4:])
print(name, "%08x" % crc, "%08x" % zlib.crc32(open(sys.argv[1], "rb").read()))' "$dbg")
  if [ -z "$link" ]; then
    problems+=("no .gnu_debuglink")
  else
    local actual
    read -r name crc actual <<<"$link"
    [ "$name" = Velmora.scr.debug ] || problems+=("the debug link names '$name'")
    [ "$crc" = "$actual" ] || problems+=("the debug link's CRC $crc is not Velmora.scr.debug's ($actual)")
  fi
  start=$("$tool-objdump" -f "$scr" | sed -n 's/^start address 0x0*//p')
  entry=$("$tool-nm" "$dbg" | awk -v a="$start" '{sub(/^0+/, "", $1)} $1 == a && $2 ~ /[Tt]/ {print $3}' | head -n 1)
  [ -n "$entry" ] || problems+=("no function at the entry point 0x$start in Velmora.scr.debug")
  local winmain
  winmain=$("$tool-nm" "$dbg" | awk '$3 ~ /^_?WinMain(@16)?$/ {print $1; exit}')
  if [ -z "$winmain" ]; then
    problems+=("no WinMain in Velmora.scr.debug")
  else
    line=$("$tool-addr2line" -e "$dbg" "0x$winmain")
    [[ $line == /usr/src/velmora/programs/win_main.cpp:* ]] ||
      problems+=("WinMain's address leads to '$line', not /usr/src/velmora/programs/win_main.cpp")
  fi
  note "Velmora.scr $(stat -c %s "$scr") bytes, Velmora.scr.debug $(stat -c %s "$dbg");" \
    "entry point 0x$start is ${entry:-?}; WinMain at ${line:-?}"
  [ ${#problems[@]} -eq 0 ]
  verdict $? "${problems[@]}"
}
