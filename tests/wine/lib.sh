# Helpers shared by the Wine cases; sourced by tests/e2e_case.sh after the
# suite file and tools/lib/xwine.sh (which brings tools/lib/xtest.sh).
# Globals come from the suite file, the session and those files, and are set for the cases.
# shellcheck shell=bash disable=SC2154,SC2034

# The outcomes (pass, fail, skip, verdict) and note come from tools/lib/case.sh.

# --- the session of the fixture "wine" -----------------------------------------

# use_wine: the display, the prefix and the Wine loaders of the running session.
use_wine() {
  [ -f "$work/session.sh" ] || fail "no Wine session: the fixture test 'wine: start' sets it up"
  # shellcheck disable=SC1091
  . "$work/session.sh"
  find_wine || fail "Wine is not installed (tools/windows/setup.sh)"
}

tree_of() { if [ "$1" = i686 ]; then echo "$tree_i686"; else echo "$tree_x86_64"; fi; }
loader_for() { if [ "$1" = i686 ]; then echo "$wine32_loader"; else echo "$wine64_loader"; fi; }

# need_arch ARCH: skips unless the session found that ARCH's programs run.
need_arch() {
  local why=usable_$1
  [ "${!why:-}" = yes ] || skip "${!why:-no Wine session}"
}

# The build the saver cases run: the i686 one where it runs, else x86_64.
# Sets loader, scr, scr_win and host; skips when neither runs.
use_saver() {
  use_wine
  # A case on the several-monitor display (monitors.sh) stays on it.
  [ -z "${monitors_kind:-}" ] || apply_monitors
  local arch why=usable_i686
  for arch in i686 x86_64; do
    local usable=usable_$arch
    if [ "${!usable:-}" = yes ] && [ -f "$(tree_of "$arch")/Velmora.scr" ]; then
      loader=$(loader_for "$arch")
      scr=$(tree_of "$arch")/Velmora.scr
      scr_win=$(win_path "$scr")
      host=$(tree_of "$arch")/preview_host.exe
      note "the $arch build"
      return 0
    fi
  done
  [ -f "$tree_i686/Velmora.scr" ] && skip "Velmora.scr cannot run here: ${!why}"
  skip "no Velmora.scr built yet"
}

# --- programs ------------------------------------------------------------------

# run_wine LOADER TIMEOUT_S LOG PROGRAM ARGS...: runs to the end or the
# timeout; sets run_rc (124 on timeout) and run_ms.
run_wine() {
  local loader=$1 limit=$2 log=$3; shift 3
  local t0; t0=$(now_ms)
  run_rc=0
  timeout -k 2 "$limit" "$loader" "$@" </dev/null >"$log" 2>&1 || run_rc=$?
  run_ms=$(( $(now_ms) - t0 ))
}

# start_under_wine LOG PROGRAM ARGS...: starts the program (the saver or the
# host) in the background under the saver's loader; sets bg_pid. Whatever
# still runs when the case ends is stopped then (stop_started).
start_under_wine() { start_wine_bg "$loader" "$@"; }

exit_code_of() {
  local rc=0
  wait "$1" || rc=$?
  echo "exit $rc"
}

# describe LOG: the saver's top-level window "Velmora", as the host program sees it.
describe() { run_wine "$loader" 20 "$1" "$host" find Velmora; }

# find_value LOG KEY: a value of the host program's "find" report.
find_value() { sed -n "s/^$2 //p" "$1" | head -n 1; }

# oneline FILE: the file's lines joined with |, for a failure's details.
oneline() { tr '\n' '|' <"$1"; }

# judge_exit RC MS: passes when the saver ended with 0 within exit_limit_ms
# of the input (RC "running": it had not ended 10 s after it); how long it
# took is told either way. The limit is generous because under Wine the
# Direct3D path runs on software OpenGL, whose worker thread can keep both
# cores busy and delay the saver's own message loop by a second or two.
exit_limit_ms=${VELMORA_WINE_EXIT_LIMIT_MS:-3000}
judge_exit() {
  local rc=$1 ms=$2
  if [ "$rc" = 0 ] && [ "$ms" -le "$exit_limit_ms" ]; then
    pass "ended after $ms ms"
  elif [ "$rc" = running ]; then
    fail "still running 10 s after the input"
  else
    fail "ended with exit code $rc after $ms ms (limit $exit_limit_ms ms)"
  fi
}

# expect_exit PID: judge_exit on the saver's end after an input just made.
expect_exit() {
  wait_exit "$1" 10000
  judge_exit "$exit_rc" "$exit_ms"
}

# --- render paths ----------------------------------------------------------------

# use_path PATH: the render path the Windows programs started from now on
# take. default: the program chooses (under Wine: the software path, since
# Wine's only Direct3D 9 device draws on the processor); software or d3d9: forced
# with VELMORA_RENDERER; no-d3d9: d3d9.dll disabled for the run, so the
# program has to find the software path by itself.
use_path() {
  case $1 in
    default) ;;
    software | d3d9) export VELMORA_RENDERER=$1 ;;
    no-d3d9) export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}d3d9=d" ;;
    *) fail "unknown render path $1" ;;
  esac
}

# --- observations kept for the cases that judge one shared run ---------------

# The folder of GROUP's run (a group's name may hold spaces and brackets).
group_dir() { echo "$work/runs/${1//[^A-Za-z0-9]/_}"; }
# record GROUP KEY VALUE...: keeps a fact of GROUP's run.
record() { local group=$1 key=$2; shift 2; echo "$key $*" >>"$(group_dir "$group")/facts"; }
# fact GROUP KEY: a fact that GROUP's run kept, or "" when it kept none.
fact() { sed -n "s/^$2 //p" "$(group_dir "$1")/facts" 2>/dev/null | tail -n 1; }
# expect_fact GROUP KEY VALUE: passes when GROUP's run kept that value, else
# fails with the one it kept.
expect_fact() {
  [ "$(fact "$1" "$2")" = "$3" ]
  verdict $? "$(fact "$1" "$2")"
}
# begin_run GROUP: a fresh folder for GROUP's run; sets run_dir.
begin_run() { run_dir=$(group_dir "$1"); rm -rf "$run_dir"; mkdir -p "$run_dir"; : >"$run_dir/facts"; }
# begin_saver_run GROUP MODE LIMIT_MS [PATH]: GROUP's run of the saver
# started with MODE on the render path PATH (default: default), once its
# window titled Velmora shows; sets pid. Without the window within LIMIT_MS
# the run ends there, and its cases fail on that.
begin_saver_run() {
  use_saver
  use_path "${4:-default}"
  begin_run "$1"
  start_under_wine "$run_dir/saver.log" "$scr" "$2"
  pid=$bg_pid
  if ! wait_window Velmora "$3"; then
    record "$1" window "no ($(running "$pid" && echo "still running" || exit_code_of "$pid"))"
    pass "no window"
  fi
  record "$1" window yes
}
# judge_run GROUP: the folder of GROUP's run; fails when the run did not happen.
judge_run() {
  run_dir=$(group_dir "$1")
  [ -f "$run_dir/facts" ] || fail "no observations of the $1 run (the fixture test '$1: run' makes them)"
}

# --- the screen ----------------------------------------------------------------

# blank_rect FILE X0 Y0 X1 Y1 OUT: the picture with that rectangle painted black.
blank_rect() {
  convert "$1" -fill black -draw "rectangle $2,$3,$4,$5" "$6"
}

# wait_animation PREFIX LIMIT_MS [GEOMETRY]: screenshots (of the part
# WxH+X+Y of the screen, default the whole 1280x720) every 300 ms until two
# in a row differ and neither is blank or one flat colour; sets
# animation_why if not, and animation_lit to the lit pixels of the last
# screenshot.
wait_animation() {
  local prefix=$1 limit=$2 geometry=${3:-1280x720+0+0} t0 i=0 prev='' lit=0 prev_lit=0 changed
  local size=${geometry%%+*}
  local full=$((${size%x*} * ${size#*x}))
  t0=$(now_ms)
  animation_why=
  while [ $(( $(now_ms) - t0 )) -lt "$limit" ]; do
    i=$((i + 1))
    import -window root -crop "$geometry" +repage "$prefix-$i.png" 2>/dev/null
    lit=$(lit_pixels "$prefix-$i.png")
    if [ -n "$prev" ] && [ "$lit" -gt $((full / 1000)) ] && [ "$prev_lit" -gt $((full / 1000)) ] &&
       [ "$lit" -lt $((full * 9 / 10)) ] && [ "$prev_lit" -lt $((full * 9 / 10)) ]; then
      changed=$(changed_pixels "$prev" "$prefix-$i.png")
      if [ "$changed" -gt 0 ]; then
        animation_lit=$lit
        note "battle running after $(( $(now_ms) - t0 )) ms ($lit lit pixels, $changed changed)"
        return 0
      fi
    fi
    prev=$prefix-$i.png
    prev_lit=$lit
    sleep 0.3
  done
  animation_lit=$lit
  animation_why="no moving picture within $limit ms (last: $lit lit pixels; screenshots $prefix-*.png)"
  return 1
}
