#!/bin/sh
# One case of the web suite (tests/web/CMakeLists.txt): prints the outcome
# that the run "web: run" (page_test.py --run-all RESULTS) kept for the test
# NAME, its first line PASS, FAIL or SKIP; exit code 0 passed, 77 skipped,
# 1 failed or not run. A shell, as starting Python for each would cost more
# than most of what it reports.
#   outcome.sh RESULTS NAME
file=$1/${2##*.}
if [ ! -f "$file" ]; then
  echo "FAIL: the run 'web: run' kept no outcome for $2"
  exit 1
fi
cat "$file"
case $(head -n 1 "$file") in
  PASS) exit 0 ;;
  SKIP) exit 77 ;;
  *) exit 1 ;;
esac
