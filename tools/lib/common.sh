# shellcheck shell=bash
# Sourced by the build and test scripts:
#   script_tag=NAME; . tools/lib/common.sh
# sets repo, and gives say, die, logged and step, which prefix their lines
# with the script's tag. Scripts then call
#   take_build_root NAME [--build-root DIR]
# (with the other options they take already removed) to set build_root (from
# --build-root DIR, else $VELMORA_BUILD_ROOT, else <repo>/build), created and
# made absolute.
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
script_tag=${script_tag:-velmora}

say() { echo "$script_tag: $*"; }
die() { echo "$script_tag: FAILED: $*" >&2; exit 1; }

# logged LOG COMMAND...: runs the command with its output in the log file; on
# failure shows the log's end and exits.
logged() {
  local log=$1; shift
  if ! "$@" >"$log" 2>&1; then
    echo "$script_tag: command failed: $*" >&2
    echo "----- last lines of $log -----" >&2
    tail -n 60 "$log" >&2
    exit 1
  fi
}

# step NAME COMMAND...: runs the command and says how long it took.
step() {
  local name=$1 start=$SECONDS
  shift
  "$@"
  say "$name took $((SECONDS - start)) s"
}

take_build_root() {
  local name=$1
  shift
  build_root=${VELMORA_BUILD_ROOT:-$repo/build}
  while [ $# -gt 0 ]; do
    case $1 in
      --build-root) build_root=$2; shift 2 ;;
      *) echo "$name: unknown argument $1" >&2; exit 2 ;;
    esac
  done
  mkdir -p "$build_root"
  build_root=$(cd "$build_root" && pwd)
}

# The CMake generator of the native and cross trees below the build root:
# Ninja where it is installed. CMake will not change the generator of a tree
# it has made, so the scripts that share a tree make this one choice.
generator=()
if command -v ninja >/dev/null; then generator=(-G Ninja); fi

# build_native_render LOGDIR: velmora-render for this machine in
# <build root>/native, which the Windows and the 32-bit programs are compared
# with. It keeps the project's default flags, as the native tests are built:
# the programs compared with it are optimised, this one is not, and both must
# give the same bits.
build_native_render() {
  local logs=$1 out=$build_root/native
  say "building the native velmora-render (log: $logs/build-native.log)"
  logged "$logs/configure-native.log" cmake -S "$repo" -B "$out" "${generator[@]}" \
    -DCMAKE_RUNTIME_OUTPUT_DIRECTORY="$out" \
    -DVELMORA_WERROR=ON -DVELMORA_TESTS=OFF -DVELMORA_BENCH=OFF
  logged "$logs/build-native.log" cmake --build "$out" -j "${VELMORA_JOBS:-2}" --target velmora-render
}

# build_bench TARGET...: the native build's packages (tools/deps.sh), then the
# targets built optimised, without sanitizers, in <repo>/build/bench, the
# tree that the benchmarks and the soak share.
build_bench() {
  bash "$repo/tools/deps.sh"
  cmake -S "$repo" -B "$repo/build/bench" -DCMAKE_BUILD_TYPE=Release -DVELMORA_TESTS=OFF >/dev/null
  cmake --build "$repo/build/bench" --target "$@" -j"$(nproc)" >/dev/null
}
