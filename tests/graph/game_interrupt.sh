#!/bin/bash
# A game over polyhedral classes with a parametric deadline builds a graph
# without end: interrupted after 10 s, it must end within 5 s (the strategy
# of a graph that large took longer than the search itself to gather), with
# its approximate verdict and the strategy found (the controller wins for
# every q: a must fire by 2, then b fires at 1 after it).
# Usage: game_interrupt.sh <tivak>
set -u
# shellcheck source=../sigint.sh
. "$(dirname "${BASH_SOURCE[0]}")/../sigint.sh"
bin="$1"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
cat > "$tmp/game.tv" <<'MODEL'
initially { int s = 0; }
transition [control = u] a [1, 2] when (s >= 0) { s = 1; }
transition b [1, q] when (s == 1) { s = 2; }
check control (s == 2)
MODEL
"$bin" -m "$tmp/game.tv" > "$tmp/out" 2> "$tmp/err" < /dev/null &
pid=$!
wait_until_catching_sigint "$pid" "$(basename "$bin")"
sleep 10
interrupt_and_reap "$pid" 5000 || { wait "$pid"; exit 1; }
fail=0
wait "$pid"
status=$?
[ "$status" = 0 ] || { echo "--- exit status $status after SIGINT"; fail=1; }
[ "$(sed -n 3,4p "$tmp/out")" = $'(Possible under-approximation)\nq in [1, inf[' ] ||
  { echo "--- no approximate verdict:"; head -5 "$tmp/out"; fail=1; }
grep -q '^Strategy for the controller:$' "$tmp/out" ||
  { echo "--- no strategy"; fail=1; }
[ -s "$tmp/err" ] && { echo "--- stderr:"; head -5 "$tmp/err"; fail=1; }
exit $fail
