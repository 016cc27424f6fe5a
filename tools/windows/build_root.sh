# Sourced by the Windows scripts that take no option but the build root:
#   . tools/windows/build_root.sh; take_build_root NAME "$@"
# sets repo and build_root (from --build-root DIR, else $VELMORA_BUILD_ROOT,
# else <repo>/build), creates the build root and makes it absolute.
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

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
