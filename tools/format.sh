#!/usr/bin/env bash
# Formats the C++ sources with the repository's .clang-format (Debian 12's
# clang-format 14, installed the first time through tools/deps.sh).
#
#   tools/format.sh [--check] [FILE...]
#
# Without files it takes every tracked *.h and *.cpp. --check changes
# nothing: it names each file that formatting would change and fails when
# there is one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
command -v clang-format >/dev/null || bash tools/deps.sh clang-format

check=no
if [ "${1:-}" = --check ]; then
  check=yes
  shift
fi
files=("$@")
[ ${#files[@]} -gt 0 ] || mapfile -t files < <(git ls-files '*.h' '*.cpp')

if [ "$check" = yes ]; then
  status=0
  for file in "${files[@]}"; do
    clang-format --dry-run -Werror "$file" 2>/dev/null || { echo "$file"; status=1; }
  done
  exit "$status"
fi
printf '%s\0' "${files[@]}" | xargs -0 clang-format -i
