# Sourced by the end-to-end scripts: check DESCRIPTION COMMAND... counts a passed or failed check;
# finish prints the count and fails the script when any check failed.
failures=0
passes=0

check() {
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; passes=$((passes + 1)); else echo "FAILED: $what"; failures=$((failures + 1)); fi
}

finish() {
  echo "$passes passed, $failures failed"
  [ "$failures" -eq 0 ]
}
