#!/usr/bin/env bash
# After a failed ctest run: each failed test with what it said went wrong (a unit test's
# failed assertions, an end-to-end script's failed checks; the last lines of its output when
# it said neither), so a long run ends with the cause. Usage: tests/failures.sh BUILD
log=${1:-build}/Testing/Temporary/LastTest.log
[ -f "$log" ] || exit 0
echo "== what failed:"
awk '
  /^[0-9]+\/[0-9]+ Test: / { name = $3; output = 0; n = 0; next }
  /^Output:$/ { output = 1; getline; next }  # the line of dashes under it
  /^<end of output>$/ { output = 0; next }
  output { lines[++n] = $0; next }
  /^Test Failed/ {
    print "-- " name
    shown = 0; inside = 0
    for (i = 1; i <= n; i++) {
      line = lines[i]
      if (line ~ /: Failure$/) inside = 1
      if (inside || line ~ /^FAIL /) { print "   " line; shown++ }
      if (line ~ /^\[  FAILED  \]/) inside = 0
      if (shown >= 20) { print "   ..."; break }
    }
    if (!shown) for (i = (n > 5 ? n - 4 : 1); i <= n; i++) { print "   " lines[i]; shown++ }
    if (!shown) print "   (no output: ended at its time limit, or by a signal)"
    n = 0
  }
' "$log"
