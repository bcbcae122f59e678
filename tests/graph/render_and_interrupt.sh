#!/bin/bash
# Graph output end to end: the graphs printed for the example model and for
# the timed and parametric golden models render with Graphviz (`dot -Tsvg`
# exits 0; skipped without dot), and a graph that never ends stops on
# SIGINT, printing the part built with the warning that it is partial
# (under -q a comment inside the graph, which still renders).
# Usage: render_and_interrupt.sh <tivak> <source dir>
set -u
# shellcheck source=../sigint.sh
. "$(dirname "${BASH_SOURCE[0]}")/../sigint.sh"
bin="$1"; src="$2"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
fail=0

if command -v dot >/dev/null; then
  for m in examples/light.tv tests/e2e/graph_timed/model.tv tests/e2e/graph_parametric/model.tv \
           tests/e2e/graph_discrete/model.tv; do
    # The first graph of the file, up to its closing brace.
    "$bin" -q -m "$src/$m" | awk '{ print } /^}$/ { exit }' > "$tmp/graph.dot"
    if ! dot -Tsvg "$tmp/graph.dot" > "$tmp/graph.svg" 2> "$tmp/dot.err"; then
      echo "--- dot refuses the graph of $m:"; cat "$tmp/dot.err"; fail=1
    fi
    grep -q "<svg" "$tmp/graph.svg" || { echo "--- no SVG for $m"; fail=1; }
  done
else
  echo "dot not found: rendering skipped"
fi

# Runs model $1 with -q and SIGINT 1 s after the program catches it: the
# output in $tmp/out, the error stream in $tmp/err.
run_interrupted() {
  "$bin" -q -m "$1" > "$tmp/out" 2> "$tmp/err" < /dev/null &
  pid=$!
  wait_until_catching_sigint "$pid" "$(basename "$bin")"
  sleep 1
  interrupt_and_reap "$pid"
  wait "$pid"
  status=$?
  [ "$status" = 0 ] || { echo "--- exit status $status after SIGINT"; fail=1; }
  [ -s "$tmp/err" ] && { echo "--- stderr:"; head -5 "$tmp/err"; fail=1; }
}

# x counts up without end: the graph is infinite.
printf 'initially { int x = 0; }\ntransition a when (true) { x++; }\ngraph\n' > "$tmp/inf.tv"
run_interrupted "$tmp/inf.tv"
[ "$(head -n 2 "$tmp/out")" = $'digraph G {\nnode[shape=box];' ] ||
  { echo "--- partial graph does not open as a graph"; fail=1; }
# Under -q the warning is a Graphviz comment inside the graph, before its
# brace, so that the text stays a graph.
[ "$(tail -n 3 "$tmp/out")" = $'// [warning] Interrupted: the graph is partial, states still waiting or being expanded lack successors\n}' ] ||
  { echo "--- partial graph does not end with the warning's comment and its brace:"; tail -n 3 "$tmp/out"; fail=1; }
grep -q '^C0 -> C1 \[ label= "a"\];$' "$tmp/out" || { echo "--- no edge in the partial graph"; fail=1; }

# A partial graph small enough for dot (the one above has hundreds of
# thousands of nodes): the firing of b loops for ever. It renders.
printf 'initially { int x = 0; int y = 0; }\ntransition a when (x == 0) { x = 1; }\ntransition b when (x == 1) { while (y == 0) { } }\ngraph\n' > "$tmp/loop.tv"
run_interrupted "$tmp/loop.tv"
grep -q '^// \[warning\] Interrupted' "$tmp/out" || { echo "--- no warning in the partial graph"; fail=1; }
if command -v dot >/dev/null; then
  dot -Tsvg "$tmp/out" > "$tmp/partial.svg" 2> "$tmp/dot.err" ||
    { echo "--- dot refuses the partial graph:"; cat "$tmp/dot.err"; fail=1; }
  grep -q "<svg" "$tmp/partial.svg" || { echo "--- no SVG for the partial graph"; fail=1; }
fi
exit $fail
