#!/bin/bash
# Runs run_examples.sh on rotten.md and checks that it reports exactly the
# examples that the file calls wrong.
set -u
bin="$1"; here="$(cd "$(dirname "$0")" && pwd)"
out="$("$here/run_examples.sh" "$bin" "$here/rotten.md")"
status=$?
fail=0
[ "$status" = 1 ] || { echo "checker exit status $status, expected 1"; fail=1; }
reported="$(sed -n 's|^.*/rotten.md:\([0-9]*\): example fails$|\1|p' <<<"$out" | tr '\n' ' ')"
# The line of each opening fence that follows a paragraph starting "Wrong:".
expected="$(awk '/^Wrong:/ { wrong = 1 } /^Right:/ { wrong = 0 }
                 /^```tv/ { if (wrong) printf "%d ", FNR; wrong = 0 }' "$here/rotten.md")"
[ -n "$expected" ] && [ "$reported" = "$expected" ] ||
  { echo "reported examples at lines: $reported; expected: $expected"; fail=1; }
[ $fail = 0 ] || printf '%s\n' "--- checker output:" "$out"
exit $fail
