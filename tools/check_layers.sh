#!/usr/bin/env bash
# Fails when a source file includes a header from a layer above its own.
# Layers, from the bottom: base/ and assets/; imaging/ (PNG, quad
# geometry); battle/; platform/ (the interfaces, headers directly in it);
# raster/ (the software renderer, which draws for the render interface);
# the backends platform/NAME/, each seeing the interfaces, raster/, the
# POSIX pieces in platform/posix/ and the bottom layers, never shell/ nor
# another backend; shell/; programs/. Tests, benchmarks and tools may use all.
#   tools/check_layers.sh [REPO]
set -euo pipefail
repo=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$repo"

allowed_for() {  # FILE -> space-separated include prefixes it may use
  case $1 in
    base/*) echo "base/" ;;
    assets/*) echo "assets/" ;;
    imaging/*) echo "imaging/ base/" ;;
    battle/*) echo "battle/ base/" ;;
    raster/*) echo "raster/ platform/@top imaging/ base/" ;;
    platform/posix/*) echo "platform/posix/ platform/@top base/" ;;
    platform/*/*) echo "$(dirname "$1")/ platform/posix/ platform/@top raster/ imaging/ base/" ;;
    platform/*) echo "platform/@top imaging/ base/" ;;
    shell/*) echo "shell/ battle/ platform/@top imaging/ base/ assets/" ;;
    *) echo "*" ;;
  esac
}

# platform/@top: a header directly in platform/, not in a backend's folder.
allows() {  # ALLOWED INCLUDE
  local prefix
  for prefix in $1; do
    case $prefix in
      '*') return 0 ;;
      platform/@top) [[ $2 == platform/* && $2 != platform/*/* ]] && return 0 ;;
      *) [[ $2 == "$prefix"* ]] && return 0 ;;
    esac
  done
  return 1
}

bad=0
while IFS= read -r file; do
  allowed=$(allowed_for "$file")
  [ "$allowed" = "*" ] && continue
  while IFS= read -r included; do
    [[ $included == */* ]] || continue
    if ! allows "$allowed" "$included"; then
      echo "$file includes \"$included\", which lies above its layer" >&2
      bad=1
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(git ls-files --cached --others --exclude-standard -- \
           'base/*' 'assets/*' 'imaging/*' 'battle/*' 'raster/*' 'platform/*' 'shell/*' |
         grep -E '\.(h|hpp|c|cpp)$')
[ "$bad" = 0 ] && echo "layers: every include points down"
exit "$bad"
