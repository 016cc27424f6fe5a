#!/usr/bin/env bash
# End-to-end tests of the Windows builds under Wine, on a private virtual X
# display with real X input (XTEST).
#
#   tests/wine/run.sh [--build-root DIR]
#
# Expects tools/windows/build.sh to have built into the build root (default
# <repo>/build, or $VELMORA_BUILD_ROOT). Prints "PASS name", "FAIL name" or
# "SKIP name (why)" per test, then a last line "N passed, N failed"; exits
# non-zero when any test failed.
set -euo pipefail

# shellcheck source=../../tools/windows/common.sh
. "$(dirname "${BASH_SOURCE[0]}")/../../tools/windows/common.sh"
take_build_root run.sh "$@"
work=$build_root/wine-tests
rm -rf "$work"
mkdir -p "$work"

# shellcheck source=lib.sh
. "$repo/tests/wine/lib.sh"

trap stop_all EXIT
trap "exit 130" INT TERM
find_wine || { echo "run.sh: Wine is not installed (tools/windows/setup.sh)" >&2; exit 1; }
start_xvfb
start_wine
note "display $DISPLAY, prefix $WINEPREFIX"
# From here on a failing step is a failed test, not the end of the run.
set +e

native_render=${VELMORA_NATIVE_RENDER:-$build_root/native/velmora-render}

loader_for() { if [ "$1" = i686 ]; then echo "$wine32_loader"; else echo "$wine64_loader"; fi; }

# An architecture is usable when its host program runs under Wine: 32-bit
# programs need a kernel that runs 32-bit x86 code and the 32-bit Wine.
declare -A usable=()
for arch in i686 x86_64; do
  host=$build_root/windows-$arch/preview_host.exe
  usable[$arch]="no preview_host.exe for $arch (tools/windows/build.sh)"
  [ -f "$host" ] || continue
  loader=$(loader_for "$arch")
  run_wine "$loader" 30 "$work/probe-$arch.log" "$host" find __velmora_probe__
  if grep -q '^not-found' "$work/probe-$arch.log"; then
    usable[$arch]=yes
  elif [ "$arch" = i686 ] && { "$wine32_loader" --version >/dev/null 2>&1; [ $? = 126 ]; }; then
    usable[$arch]="this machine cannot run 32-bit x86 programs (the kernel has no IA-32 support)"
  else
    usable[$arch]="Wine cannot run $arch programs here: $(head -c 200 "$work/probe-$arch.log" | tr '\n' ' ')"
  fi
done

# ---------------------------------------------------------------------------
# Same bits everywhere: the Windows renderer writes the very bytes the native
# one writes for the same seed and size.

render_args_list=(
  "--frames 60 --every 20 --size 320x200 --seed 7"
  "--frames 400 --every 100 --size 640x480 --seed 12345"
  # Wider and taller than the starfield, which is repeated to cover it.
  "--frames 120 --every 60 --size 1920x1200 --seed 99"
)

compare_frames() {  # NAME NATIVE_DIR WINDOWS_DIR
  local name=$1 a=$2 b=$3 f diffs=() detail=()
  local list_a list_b
  list_a=$(cd "$a" && ls)
  list_b=$(cd "$b" && ls)
  if [ -z "$list_a" ] || [ "$list_a" != "$list_b" ]; then
    fail "$name" "different frame files: native [$(echo $list_a)] windows [$(echo $list_b)]"
    return
  fi
  for f in $list_a; do
    cmp -s "$a/$f" "$b/$f" || diffs+=("$f")
  done
  if [ ${#diffs[@]} -eq 0 ]; then
    pass "$name ($(echo "$list_a" | wc -l) frames identical)"
    return
  fi
  for f in "${diffs[@]}"; do
    local px
    px=$(changed_pixels "$a/$f" "$b/$f")
    if [ "$px" = 0 ]; then
      detail+=("$f: PNG bytes differ, pixels equal ($(cmp "$a/$f" "$b/$f" | head -n 1))")
    else
      local box
      box=$(convert "$a/$f" "$b/$f" -compose difference -composite -threshold 0 -trim \
        -format '%wx%h%X%Y' info: 2>/dev/null || true)
      detail+=("$f: $px pixels differ, within $box")
    fi
  done
  fail "$name" "${detail[@]}"
}

for arch in x86_64 i686; do
  exe=$build_root/windows-$arch/velmora-render.exe
  for args in "${render_args_list[@]}"; do
    name="same bits: velmora-render.exe $arch = native ($args)"
    if [ "${usable[$arch]}" != yes ]; then skip "$name" "${usable[$arch]}"; continue; fi
    if [ ! -f "$exe" ]; then skip "$name" "no $exe"; continue; fi
    if [ ! -x "$native_render" ]; then skip "$name" "no native renderer at $native_render"; continue; fi
    tag=$(echo "$args" | tr -c 'a-z0-9' '_')
    out_n=$work/render-native-$tag
    out_w=$work/render-$arch-$tag
    if [ ! -d "$out_n" ]; then
      mkdir -p "$out_n"
      # shellcheck disable=SC2086
      if ! "$native_render" $args --out "$out_n" >"$out_n.log" 2>&1; then
        fail "$name" "native renderer failed: $(tail -n 3 "$out_n.log")"
        continue
      fi
    fi
    mkdir -p "$out_w"
    # shellcheck disable=SC2086
    run_wine "$(loader_for "$arch")" 300 "$out_w.log" "$exe" $args --out "$(win_path "$out_w")"
    if [ "$run_rc" != 0 ]; then
      fail "$name" "exit code $run_rc: $(tail -n 3 "$out_w.log")"
      continue
    fi
    note "$arch render took $run_ms ms"
    compare_frames "$name" "$out_n" "$out_w"
  done
done

# The Direct3D 9 backend against the software reference: the same battle,
# read back from the device, must show the same picture. Texture filtering
# and blending may round differently, and the differences add up where many
# additive particles overlap, so a small per-pixel tolerance is allowed: no
# pixel off by more than 8 %, and at most 1 % of them by more than 2 %.
d3d9_args="--frames 150 --every 50 --size 640x360 --seed 11"
for arch in x86_64 i686; do
  name="Direct3D 9 frames $arch = software reference within tolerance ($d3d9_args)"
  exe=$build_root/windows-$arch/velmora-d3d9-frames.exe
  if [ "${usable[$arch]}" != yes ]; then skip "$name" "${usable[$arch]}"; continue; fi
  if [ ! -f "$exe" ]; then skip "$name" "no $exe"; continue; fi
  if [ ! -x "$native_render" ]; then skip "$name" "no native renderer at $native_render"; continue; fi
  out_n=$work/d3d9-reference
  out_d=$work/d3d9-$arch
  mkdir -p "$out_n" "$out_d"
  # shellcheck disable=SC2086
  if ! "$native_render" $d3d9_args --out "$out_n" >"$out_n.log" 2>&1; then
    fail "$name" "native renderer failed: $(tail -n 3 "$out_n.log")"
    continue
  fi
  # shellcheck disable=SC2086
  run_wine "$(loader_for "$arch")" 300 "$out_d.log" "$exe" $d3d9_args --out "$(win_path "$out_d")"
  if [ "$run_rc" != 0 ]; then
    fail "$name" "exit code $run_rc: $(tail -n 3 "$out_d.log")"
    continue
  fi
  problems=()
  frames=$(cd "$out_n" && ls)
  for f in $frames; do
    if [ ! -f "$out_d/$f" ]; then problems+=("$f missing"); continue; fi
    far=$(compare -metric AE -fuzz 8% "$out_n/$f" "$out_d/$f" null: 2>&1 | cut -d' ' -f1)
    near=$(compare -metric AE -fuzz 2% "$out_n/$f" "$out_d/$f" null: 2>&1 | cut -d' ' -f1)
    note "$f: $near pixels off by more than 2 %, $far by more than 8 %"
    [ "$far" = 0 ] || problems+=("$f: $far pixels off by more than 8 %")
    [ "${near%%.*}" -le $((640 * 360 / 100)) ] 2>/dev/null ||
      problems+=("$f: $near pixels off by more than 2 %")
  done
  [ -n "$frames" ] || problems+=("the reference wrote no frames")
  [ ${#problems[@]} -eq 0 ]
  verdict "$name" $? "${problems[@]}"
done

# The 32-bit build must do its float maths in SSE2, as the native builds do;
# x87 arithmetic would round through 80-bit registers and give other bits.
# Checked on Velmora's own object code (the runtime libraries are not ours).
name="i686: Velmora's own code uses no x87 arithmetic"
objs=$(find "$build_root/windows-i686" -name '*.obj' -not -path '*/CMakeFiles/CMake*' 2>/dev/null || true)
if [ -z "$objs" ] || ! command -v i686-w64-mingw32-objdump >/dev/null; then
  skip "$name" "no i686 objects"
else
  # shellcheck disable=SC2086
  x87=$(i686-w64-mingw32-objdump -d --no-show-raw-insn $objs |
    grep -E '^\s+[0-9a-f]+:\s+f(add|sub|subr|mul|div|divr|sqrt|sin|cos|sincos|patan|ptan|prem|prem1|rndint|scale|yl2x|yl2xp1|2xm1|iadd|isub|imul|idiv)p?\b' || true)
  if [ -z "$x87" ]; then
    pass "$name"
  else
    fail "$name" "$(echo "$x87" | head -n 5)"
  fi
fi

# Transcendental functions of the C library are not correctly rounded and
# differ between the Windows runtime and glibc; Velmora's own code must not
# call them (sqrt is exact, and so are rounding functions).
for arch in i686 x86_64; do
  name="$arch: Velmora's own code calls no libm transcendental function"
  objs=$(find "$build_root/windows-$arch" -name '*.obj' -not -path '*/CMakeFiles/CMake*' 2>/dev/null || true)
  if [ -z "$objs" ] || ! command -v "$arch-w64-mingw32-nm" >/dev/null; then
    skip "$name" "no $arch objects"
    continue
  fi
  # shellcheck disable=SC2086
  calls=$("$arch-w64-mingw32-nm" -u $objs 2>/dev/null | awk '{print $NF}' | sed 's/^_//' |
    grep -Ex '(a?(sin|cos|tan)h?|atan2|exp2?|expm1|log(2|10|1p)?|pow|hypot|cbrt|erfc?|[lt]gamma|fmod|remainder)[fl]?' |
    sort -u | tr '\n' ' ' || true)
  if [ -z "$calls" ]; then pass "$name"; else fail "$name" "calls: $calls"; fi
done

# What the saver's executable must be, readable without running it: a GUI
# program of its bitness, with a manifest for common controls 6 run as the
# invoking user, and no registry access (no ADVAPI32).
for arch in i686 x86_64; do
  name="Velmora.scr $arch: GUI program, manifest for common controls 6 and asInvoker, no registry"
  scr=$build_root/windows-$arch/Velmora.scr
  if [ ! -f "$scr" ]; then skip "$name" "no Velmora.scr built yet"; continue; fi
  headers=$("$arch-w64-mingw32-objdump" -p "$scr")
  want_magic=PE32; [ "$arch" = x86_64 ] && want_magic=PE32+
  problems=()
  grep -Fq "($want_magic)" <<<"$headers" || problems+=("not $want_magic")
  grep -Eq '^Subsystem.*\(Windows GUI\)' <<<"$headers" || problems+=("not a Windows GUI program")
  grep -iq 'DLL Name: advapi32' <<<"$headers" && problems+=("imports ADVAPI32")
  text=$(strings -n 8 "$scr")
  grep -q 'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"' <<<"$text" ||
    problems+=("no manifest dependency on common controls 6.0.0.0")
  grep -q 'requestedExecutionLevel level="asInvoker"' <<<"$text" ||
    problems+=("no asInvoker execution level")
  [ ${#problems[@]} -eq 0 ]
  verdict "$name" $? "${problems[@]}"
done

# ---------------------------------------------------------------------------
# The saver, through the command lines the system starts it with.

saver_arch=
for arch in i686 x86_64; do
  if [ "${usable[$arch]}" = yes ] && [ -f "$build_root/windows-$arch/Velmora.scr" ]; then
    saver_arch=$arch
    break
  fi
done
saver_tests=(
  "modes: no argument, an unknown letter or a one-letter argument end at once with 0"
  "show: opens a window over the whole screen" "show: picture not black"
  "show: picture changes between frames" "show: keeps running without input (3 s)"
  "show: a key press ends it with 0 within a second"
  "show: a one-pixel mouse move ends it with 0 within a second"
  "show: a mouse click ends it with 0 within a second"
  "show: Shift alone ends it with 0 within a second"
  "preview: the saver's window fills the host's client area"
  "preview: picture inside the client area" "preview: nothing drawn outside the client area"
  "preview: animates" "preview: input does not end it"
  "preview: ends with 0 when the host is destroyed" "preview: handle in \$hex form"
  "preview: missing handle ends with 0" "preview: handle 0 ends with 0"
  "preview: stale handle ends with 0"
  "settings: window Velmora with its text and OK" "settings: Enter and Esc do nothing"
  "settings: Tab then Space ends it with 0" "settings: a click on OK ends it with 0"
  "settings: closing the window (Alt+F4) ends it with 0"
  "settings: /c:<handle> makes the window owned by it")
if [ -z "$saver_arch" ]; then
  why="no Velmora.scr built yet"
  [ -f "$build_root/windows-i686/Velmora.scr" ] && why="Velmora.scr cannot run here: ${usable[i686]}"
  for t in "${saver_tests[@]}"; do skip "$t" "$why"; done
else
  note "saver tests on the $saver_arch build"
  [ "$saver_arch" = i686 ] || note "not on the i686 build: ${usable[i686]}"
  . "$repo/tests/wine/saver_tests.sh"
  run_saver_tests "$saver_arch" "$(loader_for "$saver_arch")"
fi

note "the suite took $SECONDS s"
echo "skipped: $skipped"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
