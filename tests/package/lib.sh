# shellcheck shell=bash
# What the package checks share, sourced: check WHAT COMMAND... runs the command and counts
# it as passed or failed under the name WHAT; finish prints the count in the closing line CI
# reads and fails when any check failed.
passed=0
failed=0
check() {
  local what=$1
  shift
  if "$@"; then passed=$((passed + 1)) && echo "ok   $what"; else failed=$((failed + 1)) && echo "FAIL $what"; fi
}
finish() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}
