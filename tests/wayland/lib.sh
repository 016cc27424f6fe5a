# Helpers of the Wayland suite; sourced by tests/wayland/session.sh and
# tests/e2e_case.sh after the suite file (repo, velmora, work). The outcomes,
# programs and waits come from tools/lib/case.sh and tools/lib/process.sh.
# Screenshots come to us on grim's standard output, so that the user's
# permissions do not matter.
# shellcheck shell=bash disable=SC2154,SC2034

# shellcheck source=sway.sh
. "$repo/tests/wayland/sway.sh"
# shellcheck source=../../tools/lib/pictures.sh
. "$repo/tools/lib/pictures.sh"

# --- the compositor's view ---------------------------------------------------------

# outputs: each active output as "NAME X Y W H SCALE" (logical layout).
outputs() {
  as_session swaymsg -r -t get_outputs | python3 -c '
import json, sys
for o in json.load(sys.stdin):
    if o.get("active"):
        r = o["rect"]
        print(o["name"], r["x"], r["y"], r["width"], r["height"], o["scale"])'
}

# window_rect APP_ID_OR_TITLE: the content of the first window whose app_id or
# name is that, as "X Y W H" in the layout, or nothing.
window_rect() {
  as_session swaymsg -r -t get_tree | python3 -c '
import json, sys
want = sys.argv[1]
def walk(n):
    if n.get("pid") and (n.get("app_id") == want or n.get("name") == want):
        r, w = n["rect"], n["window_rect"]
        print(r["x"] + w["x"], r["y"] + w["y"], w["width"], w["height"])
        sys.exit(0)
    for c in n.get("nodes", []) + n.get("floating_nodes", []):
        walk(c)
walk(json.load(sys.stdin))' "$1"
}

# wait_window NAME LIMIT_MS: waits for a window with that app_id or title;
# sets window (its "X Y W H") or returns 1.
wait_window() {
  local t0; t0=$(now_ms)
  while [ $(( $(now_ms) - t0 )) -lt "$2" ]; do
    window=$(window_rect "$1")
    [ -n "$window" ] && return 0
    sleep 0.1
  done
  return 1
}

# --- pictures --------------------------------------------------------------------

# shot OUTPUT FILE: that output's picture in its physical pixels.
shot() { as_session grim -o "$1" - >"$2" 2>/dev/null; }
# shot_area "X Y W H" FILE: that part of the layout.
shot_area() {
  local x y w h; read -r x y w h <<<"$1"
  as_session grim -g "$x,$y ${w}x$h" - >"$2" 2>/dev/null
}

# wait_battle PREFIX LIMIT_MS SHOOTER...: takes pictures with SHOOTER (shot or
# shot_area and its first argument; the file is added) every 300 ms until two
# in a row differ and neither is black or lit all over; sets battle_why if
# not, battle_shot to the last picture. Gives up when velmora ($pid) ended.
wait_battle() {
  local prefix=$1 limit=$2 t0 i=0 prev='' lit prev_lit=0 full changed
  shift 2
  t0=$(now_ms)
  battle_why=
  while [ $(( $(now_ms) - t0 )) -lt "$limit" ]; do
    # velmora ($pid, when set) gone: no battle can come any more.
    if [ -n "${pid:-}" ] && ! running "$pid"; then
      battle_why="velmora ended before showing a moving battle"
      return 1
    fi
    i=$((i + 1))
    battle_shot=$prefix-$i.png
    if "$@" "$battle_shot" && [ -s "$battle_shot" ]; then
      full=$(pixel_count "$battle_shot")
      lit=$(lit_pixels "$battle_shot")
      if [ -n "$prev" ] && [ "$lit" -gt $((full / 1000)) ] && [ "$prev_lit" -gt $((full / 1000)) ] &&
         [ "$lit" -lt $((full * 9 / 10)) ] && [ "$prev_lit" -lt $((full * 9 / 10)) ]; then
        changed=$(changed_pixels "$prev" "$battle_shot")
        if [ "$changed" -gt 0 ]; then
          note "battle moving after $(( $(now_ms) - t0 )) ms ($lit lit pixels, $changed changed)"
          return 0
        fi
      fi
      prev=$battle_shot
      prev_lit=$lit
    fi
    sleep 0.3
  done
  battle_why="no moving battle within $limit ms (last: ${lit:-no} lit pixels; pictures $prefix-*.png)"
  return 1
}

# fine_detail FILE: how much of the picture's detail lies below 2x2 pixel
# blocks: the RMS difference from its 2x2-block average, over its RMS
# difference from its mean, in percent. A picture drawn at half resolution and
# enlarged by the compositor has almost none.
fine_detail() {
  local gray=${1%.png}-gray.png blocky=${1%.png}-blocks.png a b
  convert "$1" -colorspace gray "$gray"
  convert "$gray" -scale 50% -sample 200% "$blocky"
  a=$(compare -metric RMSE "$gray" "$blocky" null: 2>&1 | sed -n 's/.*(\(.*\)).*/\1/p')
  b=$(convert "$gray" -format '%[fx:standard_deviation]' info:)
  awk -v a="${a:-0}" -v b="${b:-0}" 'BEGIN { if (b <= 0) print 0; else printf "%.1f", 100 * a / b }'
}

# --- observations of a run that several cases judge ---------------------------

group_dir() { echo "$work/runs/${1//[^A-Za-z0-9]/_}"; }
record() { local group=$1 key=$2; shift 2; echo "$key $*" >>"$(group_dir "$group")/facts"; }
fact() { sed -n "s/^$2 //p" "$(group_dir "$1")/facts" 2>/dev/null | tail -n 1; }
# expect_fact GROUP KEY VALUE: passes when GROUP's run kept that value, else
# fails with what it kept (all of it when it kept nothing for KEY: the run
# stopped before).
expect_fact() {
  local got; got=$(fact "$1" "$2")
  [ "$got" = "$3" ] && pass
  [ -n "$got" ] || fail "the run observed no $2; it kept:" "$(oneline "$(group_dir "$1")/facts")"
  fail "$got"
}
# ended_with GROUP KEY CODE: passes when GROUP's run kept "CODE after N ms"
# for KEY (how velmora ended after an input or a signal).
ended_with() {
  local got; got=$(fact "$1" "$2")
  [[ $got == "$3 after "* ]] && pass "$got"
  [ -n "$got" ] || fail "the run observed no $2; it kept:" "$(oneline "$(group_dir "$1")/facts")"
  fail "want exit code $3, got: $got"
}
# ending LIMIT_MS: sets ended to how velmora ($pid, our child) ended within
# LIMIT_MS, as ended_with reads it.
ending() {
  wait_exit "$pid" "$1"
  if [ "$exit_rc" = running ]; then ended="still running $1 ms later"
  else ended="$exit_rc after $exit_ms ms"; fi
}
# begin_run GROUP: a fresh folder for GROUP's run; sets run_dir.
begin_run() { run_dir=$(group_dir "$1"); rm -rf "$run_dir"; mkdir -p "$run_dir"; : >"$run_dir/facts"; }
# judge_run GROUP: sets run_dir; fails when the run did not happen.
judge_run() {
  run_dir=$(group_dir "$1")
  [ -f "$run_dir/facts" ] || fail "no observations of the $1 run (the case '$1: run' makes them)"
}

# --- programs in the session ---------------------------------------------------------

# start_user LOG PROGRAM ARGS...: starts it in the background as the test
# user in the session; sets bg_pid. Whatever still runs when the case ends
# is stopped then (stop_started, tools/lib/process.sh).
start_user() {
  local log=$1; shift
  session_env
  "${session_cmd[@]}" "$@" >"$log" 2>&1 </dev/null &
  bg_pid=$!
  started+=("$bg_pid")
}
# Private sways of the case (start_private_sway) end with it too, after its
# programs, and so do the folders it made.
private_sways=()
suite_end+=(end_compositors)
end_compositors() {
  local dir
  for dir in "${private_sways[@]}"; do stop_sway "$dir"; done
  case ${compositor_runtime:-} in /tmp/velmora-wayland.*) rm -rf "$compositor_runtime" ;; esac
  [ -z "${velmora_copy:-}" ] || rm -rf "$(dirname "$velmora_copy")"
}

# use_velmora: velmora_copy, the built velmora copied where the test user
# can run it, with velmora-wayland beside it as in the build tree; skips
# when it is not built.
use_velmora() {
  [ -x "$velmora" ] || skip "velmora is not built ($velmora)"
  copy_velmora "$runtime/bin/$$"
}

# start_velmora LOG ARGS...: velmora started in the session; sets pid.
start_velmora() {
  local log=$1; shift
  [ -n "${velmora_copy:-}" ] || use_velmora
  start_user "$log" "$velmora_copy" "$@"
  pid=$bg_pid
}

# lines FILE: its non-empty lines.
lines() { grep -c . "$1" 2>/dev/null || true; }
oneline() { tr '\n' '|' <"$1"; }

# judge_exit WANT LIMIT_MS: after an input or a signal, passes when velmora
# ($pid) ended with WANT within LIMIT_MS.
judge_exit() {
  wait_exit "$pid" "$2"
  if [ "$exit_rc" = "$1" ]; then
    pass "ended with $1 after $exit_ms ms"
  elif [ "$exit_rc" = running ]; then
    fail "still running $2 ms later" "log: $(oneline "$run_log")"
  else
    fail "ended with exit code $exit_rc, not $1" "log: $(oneline "$run_log")"
  fi
}
