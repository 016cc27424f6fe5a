# Sourced by the build and test scripts:
#   script_tag=NAME; . tools/common.sh
# sets repo, and gives say, die and logged, which prefix their lines with the
# script's tag. Scripts that take no option but the build root then call
#   take_build_root NAME "$@"
# to set build_root (from --build-root DIR, else $VELMORA_BUILD_ROOT, else
# <repo>/build), created and made absolute.
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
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
