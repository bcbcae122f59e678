#!/bin/bash
# Runs one golden end-to-end case and compares stdout, stderr and exit status.
#
# Case directory: model.tv (optional), args (optional), expected.stdout,
# expected.stderr, expected.status.  The args file holds the argument list;
# "{model}" in it stands for model.tv.  Without "{model}", model.tv is appended
# when it exists.  Without an args file the arguments are "-m".
set -u
bin="$1"; dir="$2"
cd "$dir" || exit 2
args="-m"
[ -f args ] && args="$(cat args)"
if [[ "$args" == *"{model}"* ]]; then
  args="${args//\{model\}/model.tv}"
elif [ -f model.tv ]; then
  args="$args model.tv"
fi
out="$(mktemp)"; err="$(mktemp)"
trap 'rm -f "$out" "$err"' EXIT
# shellcheck disable=SC2086
eval "\"$bin\" $args" >"$out" 2>"$err" </dev/null
status=$?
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
