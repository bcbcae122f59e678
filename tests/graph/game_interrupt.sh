#!/bin/bash
# Ctrl-C in games whose graphs grow without end must be heard promptly:
# - over polyhedral classes with a parametric deadline, interrupted after
#   10 s, the game must end within 5 s (the strategy of a graph that large
#   took longer than the search itself to gather), with its approximate
#   verdict and the strategy found (the controller wins for every q: a must
#   fire by 2, then b fires at 1 after it);
# - over parametric zones, where one update of a winning part complements
#   unions of many disjuncts (seconds of work each), interrupted after 3 s,
#   within 2 s;
# - on a discrete game that the controller never wins, whose graph grows by
#   hundreds of thousands of states a second, interrupted after 3 s: the
#   verdict within a second of the signal (before any strategy is
#   collected), and no state listed (nothing was found anywhere).
# Usage: game_interrupt.sh <tivak>
set -u
# shellcheck source=../sigint.sh
. "$(dirname "${BASH_SOURCE[0]}")/../sigint.sh"
bin="$1"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
fail=0

# Runs $tmp/$1.tv, interrupts it after $2 s, allows it $3 ms to end; its
# output must go on after the header and its warnings with the lines of
# $tmp/$1.verdict, and hold a strategy.
run_game() {
  local name="$1" status
  "$bin" -m "$tmp/$name.tv" > "$tmp/out" 2> "$tmp/err" < /dev/null &
  local pid=$!
  wait_until_catching_sigint "$pid" "$(basename "$bin")"
  sleep "$2"
  interrupt_and_reap "$pid" "$3" || { wait "$pid"; echo "--- $name"; fail=1; return; }
  wait "$pid"
  status=$?
  [ "$status" = 0 ] || { echo "--- $name: exit status $status after SIGINT"; fail=1; }
  local lines
  lines=$(wc -l < "$tmp/$name.verdict")
  [ "$(grep -v '^\[warning\] ' "$tmp/out" | sed -n "2,$((1 + lines))p")" = "$(cat "$tmp/$name.verdict")" ] ||
    { echo "--- $name: no approximate verdict:"; head -5 "$tmp/out"; fail=1; }
  grep -q '^Strategy for the controller:$' "$tmp/out" ||
    { echo "--- $name: no strategy"; fail=1; }
  [ -s "$tmp/err" ] && { echo "--- $name: stderr:"; head -5 "$tmp/err"; fail=1; }
}

cat > "$tmp/classes.tv" <<'MODEL'
initially { int s = 0; }
transition [control = u] a [1, 2] when (s >= 0) { s = 1; }
transition b [1, q] when (s == 1) { s = 2; }
check control (s == 2)
MODEL
printf '%s\n' '(Possible under-approximation)' 'maybe q in [1, inf[' > "$tmp/classes.verdict"
run_game classes 10 5000

cat > "$tmp/zones.tv" <<'MODEL'
initially { int v = 2; int a = 2; int b = 2; }
transition t0 when (true) { a = max(a - 2, 0); }
transition t1 [0, p] when (true) { b = (b + 1) % 3; a = 0; }
transition [control = u] t2 when (b >= 2) { if (a > 1) { b = 0; if (v < 3) { a = v + 1; } else { a = v; } } else { if (a > 0) { a--; } } }
transition t3 [1, 2] when (a == 0) { if (b == 1 or v / 2 == 1) { a = 2; } else { v = 3; } }
transition [control = u] t4 [3, 3] when (true) { a = 3; v = 0; }
check [zones] control (v == 0 or b == 0)
MODEL
# The winning valuations found by then depend on the machine's speed.
echo '(Possible under-approximation)' > "$tmp/zones.verdict"
run_game zones 3 2000

cat > "$tmp/counter.tv" <<'MODEL'
initially { int x = 0; int y = 0; }
transition t when (true) { x = x + 1; }
transition [control = u] u when (true) { y = y + 1; }
check control (x == -1)
MODEL
"$bin" -m "$tmp/counter.tv" > "$tmp/out" 2> "$tmp/err" < /dev/null &
pid=$!
wait_until_catching_sigint "$pid" "$(basename "$bin")"
sleep 3
kill -INT "$pid"
verdict=no
for _ in $(seq 20); do
  [ "$(sed -n 2p "$tmp/out")" = "maybe false" ] && { verdict=yes; break; }
  sleep 0.05
done
[ "$verdict" = yes ] || { echo "--- counter: no verdict within a second of SIGINT"; fail=1; }
interrupt_and_reap "$pid" 20000 || { echo "--- counter"; fail=1; }
wait "$pid"
printf '%s\n' '[info] Checking control (true U ( x == ( 0 - 1 ) ))' 'maybe false' '' '' \
  'No (partial) strategy for the controller.' '' > "$tmp/counter.expected"
cmp -s "$tmp/out" "$tmp/counter.expected" || { echo "--- counter:"; head -c 300 "$tmp/out"; fail=1; }
[ -s "$tmp/err" ] && { echo "--- counter: stderr:"; head -5 "$tmp/err"; fail=1; }
exit $fail
