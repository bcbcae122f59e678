#!/bin/bash
# Runs one golden end-to-end case and compares stdout, stderr and exit status.
#
# Case directory: model.tv (optional), args (optional), expected.stdout,
# expected.stderr, expected.status.  The args file holds the argument list;
# "{model}" in it stands for the model.  Without "{model}", the model is
# appended when it exists.  Without an args file the arguments are "-m".
#
# Optional files:
#   generate   an executable that writes the model to the path given as its
#              argument (large inputs are generated, not committed);
#   interrupt  a number of seconds after which the run receives SIGINT,
#              counted from when the program catches the signal, or, when
#              a second line holds an extended regular expression, from
#              when a line of the output matches it (a model that takes
#              long to read on a loaded machine is then still stopped in
#              its analysis);
#   timeout    seconds before ctest gives up on the case (read by CMake).
set -u
# shellcheck source=../sigint.sh
. "$(dirname "${BASH_SOURCE[0]}")/../sigint.sh"
bin="$1"; dir="$2"
cd "$dir" || exit 2
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
model=model.tv
if [ -x generate ]; then
  model="$tmp/model.tv"
  ./generate "$model" || { echo "--- generate failed"; exit 1; }
fi
args="-m"
[ -f args ] && args="$(cat args)"
if [[ "$args" == *"{model}"* ]]; then
  args="${args//\{model\}/$model}"
elif [ -f "$model" ]; then
  args="$args $model"
fi
out="$tmp/stdout"; err="$tmp/stderr"
if [ -f interrupt ]; then
  # shellcheck disable=SC2086
  eval "exec \"$bin\" $args" >"$out" 2>"$err" </dev/null &
  pid=$!
  # The delay counts from the moment the program catches SIGINT.
  wait_until_catching_sigint "$pid" "$(basename "$bin")"
  marker="$(sed -n 2p interrupt)"
  [ -n "$marker" ] && wait_for_line "$out" "$marker" "$pid"
  sleep "$(head -n 1 interrupt)"
  interrupt_and_reap "$pid"
  wait "$pid"
  status=$?
else
  # shellcheck disable=SC2086
  eval "\"$bin\" $args" >"$out" 2>"$err" </dev/null
  status=$?
fi
# Time and memory figures vary from run to run.
sed -i -E 's/Time: [0-9.]+s \(total\) = [0-9.]+s \(user\) \+ [0-9.]+s \(system\)/Time: <masked>/; s/Max memory used: [0-9.]+Mo/Max memory used: <masked>/' "$out"
fail=0
for f in stdout stderr; do
  src="$out"; [ $f = stderr ] && src="$err"
  if ! cmp -s "expected.$f" "$src"; then
    echo "--- $f differs (expected vs actual), first lines:"
    diff "expected.$f" "$src" | head -20
    fail=1
  fi
done
expected_status="$(cat expected.status 2>/dev/null || echo 0)"
if [ "$status" != "$expected_status" ]; then
  echo "--- exit status: expected $expected_status, got $status"
  fail=1
fi
exit $fail
