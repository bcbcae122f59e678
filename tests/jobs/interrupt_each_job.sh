#!/bin/bash
# Ctrl-C in every kind of job: each job below runs for ever, or for very
# long (one of them inside the expansion of a single state), and receives
# SIGINT once it has started; the program must end
# within a second, with status 0, nothing on the standard error stream,
# and the output of an interrupted job: a check its "maybe" verdict (over
# timing parameters, the valuations found so far after the note of the
# approximation's direction), the other jobs a warning that says they were interrupted (a graph after the
# part it built). The cases run side by side.
# Usage: interrupt_each_job.sh <tivak>
set -u
# shellcheck source=../sigint.sh
. "$(dirname "${BASH_SOURCE[0]}")/../sigint.sh"
bin="$1"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

# The extended regular expression that matches exactly the text $1.
lit() { printf '%s\n' "$1" | sed 's/[][\.*^$(){}+?|/]/\\&/g'; }

# Runs $tmp/$1.tv, waits until a line of its output matches $2 (the job
# runs), then 0.3 s, then interrupts it; each line of the output must match
# the line of the same rank of $tmp/$1.expected, an extended regular
# expression. Writes its findings to $tmp/$1.failure (empty: passed).
run_case() {
  local name="$1" marker="$2" out="$tmp/$1.out" pid status k=0 line
  local -a want
  {
    "$bin" -m "$tmp/$name.tv" >"$out" 2>"$tmp/$name.err" </dev/null &
    pid=$!
    wait_until_catching_sigint "$pid" "$(basename "$bin")"
    wait_for_line "$out" "$marker" "$pid"
    sleep 0.3
    interrupt_and_reap "$pid" 1000
    wait "$pid"
    status=$?
    [ "$status" = 0 ] || echo "--- exit status $status"
    [ -s "$tmp/$name.err" ] && { echo "--- stderr:"; head -c 300 "$tmp/$name.err"; }
    mapfile -t want <"$tmp/$name.expected"
    while IFS= read -r line; do
      if ((k >= ${#want[@]})); then
        echo "--- extra line: ${line:0:200}"
      elif ! [[ "$line" =~ ^(${want[k]})$ ]]; then
        echo "--- line $((k + 1)) is: ${line:0:200}"
        echo "    expected: ${want[k]:0:200}"
      fi
      ((k++))
    done <"$out"
    ((k < ${#want[@]})) && echo "--- missing line $((k + 1)): ${want[k]:0:200}"
  } >"$tmp/$name.failure" 2>&1
}

# A search without end.
cat >"$tmp/check.tv" <<'MODEL'
initially { int x = 0; }
transition a when (true) { x = (x + 1) % 1000000000; }
check EF (x < 0)
MODEL
{ lit "[info] Checking E (true U ( x < 0 ))"; lit "maybe false"; echo; lit "No trace."; } \
  >"$tmp/check.expected"

# One state with thousands of successors, each of which evaluates the
# thousands of guards again (seconds per state): stopped inside the
# expansion.
cat >"$tmp/expansion.tv" <<'MODEL'
initially { int x = 0; int y = 0; }
for $i = 1, 6000 { transition t when (x >= 0) { x = (x + $i) % 2; y = y + 1; } }
check EF (x == 2)
MODEL
{ lit "[info] Checking E (true U ( x == 2 ))"; lit "maybe false"; echo; lit "No trace."; } \
  >"$tmp/expansion.expected"

# A game without end that the controller never wins: the verdict, and no
# state in its strategy (nothing was found anywhere).
cat >"$tmp/game.tv" <<'MODEL'
initially { int x = 0; int y = 0; }
transition t when (true) { x = x + 1; }
transition [control = u] u when (true) { y = y + 1; }
check control (x == -1)
MODEL
{
  lit "[info] Checking control (true U ( x == ( 0 - 1 ) ))"; lit "maybe false"; echo; echo
  lit "No (partial) strategy for the controller."; echo
} >"$tmp/game.expected"

# An action that loops for ever when fired (the model analysis, which runs
# it on unknown values, does not loop): the state is half made.
loop='initially { int x = 0; int y = 0; }
transition b when (x == 0) { while (x == 0) { y = (y + 1) % 3; } }'
printf '%s\nsimulate b\n' "$loop" >"$tmp/simulate.tv"
{ lit "[info] Firing b"; lit "[warning] Interrupted at firing 1 of 1 (b): no state is printed"; } \
  >"$tmp/simulate.expected"
printf '%s\ngraph\n' "$loop" >"$tmp/graph.tv"
{
  lit "[info] Computing the (symbolic) graph."; lit "digraph G {"; lit "node[shape=box];"
  lit 'C0[ label = "y=0 x=0 "];'; echo; lit "}"; echo
  lit "[warning] Interrupted: the graph is partial, states still waiting or being expanded lack successors"
} >"$tmp/graph.expected"

# 100,000 firings to retime (seconds of work): stopped in the replay, or
# in the reading of the dates.
{
  printf 'initially { int x = 0; }\ntransition a [1, 1] when (x < 1000000) { x++; }\nretime a'
  for _ in $(seq 99999); do printf ', a'; done
  echo
} >"$tmp/retime.tv"
{
  echo '\[info\] Retiming a(, a)*'
  echo '\[warning\] Interrupted (at firing [0-9]+ of 100000 \(a\)|while computing the schedule): no schedule is printed'
} >"$tmp/retime.expected"

# The guide of hpa has no end (y counts up for ever)...
cat >"$tmp/hpa_guide.tv" <<'MODEL'
initially { int y = 0; }
transition u when (y >= 0) { y++; }
check [hpa] EF (y < 0)
MODEL
{
  lit "[info] Checking E (true U ( y < 0 )) (hyperrectangle parameter abstraction guided)"
  lit "maybe false"; echo; lit "No trace."
} >"$tmp/hpa_guide.expected"
# ... or the guided search has none: c fires for ever, and the parametric
# class grows each time.
cat >"$tmp/hpa_search.tv" <<'MODEL'
initially { int x = 0; }
transition a [p, p] when (x == 0) { x = 1; }
transition c [1, 1] when (x == 0) { }
check [hpa] EF (x == 1)
MODEL
{
  lit "[info] Checking E (true U ( x == 1 )) (hyperrectangle parameter abstraction guided)"
  lit "[warning] Real-valued parameters: no (theoretical) termination guarantee"
  lit "(Possible under-approximation)"; echo 'maybe p in \[0, [0-9]+\]'; echo; lit "No trace."
} >"$tmp/hpa_search.expected"

# A search over timing parameters without end: x grows for ever. What it
# found so far is a set of valuations that may miss some, here none.
cat >"$tmp/parametric.tv" <<'MODEL'
initially { int x = 0; int y = 0; }
transition a [p, p + 1] when (true) { x = x + 1; }
transition b [q, 3] when (x % 3 == 0) { y = y + x; }
check EF (x == -5)
MODEL
{
  lit "[info] Checking E (true U ( x == ( 0 - 5 ) ))"
  lit "[warning] Real-valued parameters: no (theoretical) termination guarantee"
  lit "(Possible under-approximation)"; lit "maybe false"; echo; lit "No trace."
} >"$tmp/parametric.expected"

# The schedule of a timed trace of 20,000 firings (seconds of work after
# the verdict).
cat >"$tmp/timed_trace.tv" <<'MODEL'
initially { int x = 0; }
transition a [1, 1] when (x < 20000) { x++; }
check [timed_trace] EF (x == 20000)
MODEL
{
  lit "[info] Checking E (true U ( x == 20000 ))"; lit "true"; echo
  lit "[warning] Interrupted: the schedule is not computed, the trace follows without dates"
  echo 'Trace: a(, a){19999}'
} >"$tmp/timed_trace.expected"

cases=(check simulate graph retime hpa_guide hpa_search parametric timed_trace expansion game)
markers=('^\[info\] Checking' '^\[info\] Firing' '^\[info\] Computing' '^\[info\] Retiming'
         '^\[info\] Checking' '^\[info\] Checking' '^\[info\] Checking' '^true$'
         '^\[info\] Checking' '^\[info\] Checking')
for i in "${!cases[@]}"; do run_case "${cases[i]}" "${markers[i]}" & done
wait
fail=0
for c in "${cases[@]}"; do
  [ -s "$tmp/$c.failure" ] && { sed "s/^/$c: /" "$tmp/$c.failure"; fail=1; }
done
exit $fail
