#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a fixed time on a copy of its
# committed corpus, so the repository is left as it is. Fails on any finding
# and says where the input that caused it was written.
#
#   VELMORA_FUZZ_SECONDS=600 bash tools/fuzz.sh   # longer runs (default 45 s each)
#   bash tools/fuzz.sh linux_options            # only the targets named
#
# Memory is part of the contract: no single allocation may exceed the given
# limit (the PNG decoder's largest is 128 MiB) and the process must stay
# under the resident limit, or the run fails like a crash.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${VELMORA_FUZZ_SECONDS:-45}
build=$root/build/fuzz
work=$build/run

# The sanitizer and fuzzer runtimes are only recommended by clang, so they
# are named: apt installs no recommendations here.
bash "$root/tools/deps.sh" clang libfuzzer-14-dev libclang-rt-14-dev

CC=clang CXX=clang++ cmake -S "$root/tests/fuzz" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  >/dev/null
cmake --build "$build" -j"$(nproc)" --target png_decode_fuzz windows_command_line_fuzz \
  render_options_fuzz linux_options_fuzz

# target, then its limits: -malloc_limit_mb per allocation, -rss_limit_mb.
# The fuzzers settle near 500 MB resident (AddressSanitizer holds up to 256 MB
# of freed blocks to catch late use); a decode at the PNG cap adds 128 MiB
# and its quarantined predecessors, so that one gets more room.
targets=(
  "png_decode 160 1536"
  "windows_command_line 16 1024"
  "render_options 16 1024"
  "linux_options 16 1024"
)

if [ $# -gt 0 ]; then
  chosen=()
  for entry in "${targets[@]}"; do
    for name in "$@"; do [ "${entry%% *}" = "$name" ] && chosen+=("$entry"); done
  done
  [ ${#chosen[@]} = $# ] || { echo "fuzz.sh: known targets: ${targets[*]%% *}" >&2; exit 2; }
  targets=("${chosen[@]}")
fi

rm -rf "$work"
failed=()
for entry in "${targets[@]}"; do
  read -r target malloc_limit rss_limit <<<"$entry"
  dir=$work/$target
  mkdir -p "$dir/artifacts"
  cp -r "$root/tests/fuzz/corpus/$target" "$dir/corpus"
  # render_options prints a message for every bad argument list, so its
  # output is closed; libFuzzer's own report still appears, and a replay of
  # the input prints the broken property.
  extra=()
  [ "$target" = render_options ] && extra=(-close_fd_mask=3)
  echo "fuzzing $target for ${seconds}s"
  if "$build/${target}_fuzz" -max_total_time="$seconds" -malloc_limit_mb="$malloc_limit" \
      -rss_limit_mb="$rss_limit" -timeout=25 -dict="$root/tests/fuzz/$target.dict" \
      -artifact_prefix="$dir/artifacts/" -print_final_stats=1 "${extra[@]}" "$dir/corpus" \
      >"$dir/log.txt" 2>&1; then
    grep -E "^Done [0-9]+ runs" "$dir/log.txt" || true
  else
    failed+=("$target")
    echo "FINDING in $target (log: $dir/log.txt):"
    grep -E "ERROR:|SUMMARY:|property broken|Test unit written" "$dir/log.txt" | head -n 20 || true
    for artifact in "$dir"/artifacts/*; do
      [ -e "$artifact" ] || continue
      echo "  input: $artifact"
      echo "  replay: $build/${target}_fuzz -malloc_limit_mb=$malloc_limit" \
        "-rss_limit_mb=$rss_limit $artifact"
    done
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing found faults in: ${failed[*]}" >&2
  exit 1
fi
echo "fuzzing: ${#targets[@]} targets, ${seconds}s each, no finding"
