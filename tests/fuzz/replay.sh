#!/bin/bash
# Runs the replay driver of the fuzzing target over the golden models and the
# fuzzing inputs, all in one process, as the fuzzer runs its inputs:
#
# - no run may end in a signal or a sanitizer report, and the driver's status
#   is 0 or 1 (1: some run ended in a fatal error);
# - every golden case run as "tivak -m model.tv" (no other arguments, no
#   interrupt, a model file of its own) prints exactly its expected.stdout
#   and expected.stderr there: a run that sees what an earlier one left in
#   the process answers differently. The driver stops each run after some
#   seconds of processor time ("=! stopped by the timer" on stderr); a
#   golden case it stops fails as such, since it ends on its own.
#
# Usage: replay.sh <tivak-fuzz> <slice> <slices> <e2e dir> <inputs dir>...
# Slice k of n replays every n-th model from the k-th (0 <= k < n), so that
# ctest can run the slices side by side. An inputs dir that does not exist is skipped (a clone without the shared
# fuzzing inputs); its *.tv files are replayed.
set -u
driver="$1"; slice="$2"; slices="$3"; e2e="$4"; shift 4
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

files=()
declare -A case_of
for dir in "$e2e"/*/; do
  dir="${dir%/}"
  [ -f "$dir/model.tv" ] && [ ! -f "$dir/interrupt" ] && [ ! -e "$dir/generate" ] || continue
  if [ -f "$dir/args" ] && [ "$(tr -d '[:space:]' < "$dir/args")" != "-m" ]; then continue; fi
  files+=("$dir/model.tv")
  case_of["$dir/model.tv"]="$dir"
done
for inputs in "$@"; do
  if [ -d "$inputs" ]; then
    for f in "$inputs"/*.tv; do [ -f "$f" ] && files+=("$f"); done
  else
    echo "replay: no inputs folder $inputs, skipped"
  fi
done
all=("${files[@]}")
files=()
for ((i = slice; i < ${#all[@]}; i += slices)); do files+=("${all[$i]}"); done
echo "replay: ${#files[@]} of ${#all[@]} models"

# Runs that end in a fatal error leave what they held allocated, by design
# (the process would end there): no leak check.
ASAN_OPTIONS="detect_leaks=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}" \
  "$driver" "${files[@]}" >"$tmp/stdout" 2>"$tmp/stderr" </dev/null
status=$?
fail=0
if [ "$status" != 0 ] && [ "$status" != 1 ]; then
  echo "--- the driver ended with status $status"
  fail=1
fi
if grep -n -m 5 -E 'ERROR: [A-Za-z]+Sanitizer|runtime error:' "$tmp/stderr"; then
  echo "--- sanitizer report (above); last run started:"
  grep '^== ' "$tmp/stderr" | tail -n 1
  fail=1
fi

# Splits a stream at its "== <file>" lines into one file per run, numbered in
# the order of the runs.
split_runs() {
  awk -v out="$2" '/^== / { n++; next } { print > (out "/" n) }' "$1"
}
for s in stdout stderr; do
  mkdir -p "$tmp/$s.runs"
  split_runs "$tmp/$s" "$tmp/$s.runs"
done
n=0
for f in "${files[@]}"; do
  n=$((n + 1))
  dir="${case_of[$f]:-}"
  [ -n "$dir" ] || continue
  if grep -qx '=! stopped by the timer' "$tmp/stderr.runs/$n" 2>/dev/null; then
    echo "--- $(basename "$dir"): stopped by the replay's timer (too slow, or endless after an earlier run)"
    fail=1
    continue
  fi
  for s in stdout stderr; do
    actual="$tmp/$s.runs/$n"
    [ -f "$actual" ] || : >"$actual"
    sed -i -E 's/Time: [0-9.]+s \(total\) = [0-9.]+s \(user\) \+ [0-9.]+s \(system\)/Time: <masked>/; s/Max memory used: [0-9.]+Mo/Max memory used: <masked>/' "$actual"
    if ! cmp -s "$dir/expected.$s" "$actual"; then
      echo "--- $(basename "$dir"): $s differs (expected vs replayed), first lines:"
      diff "$dir/expected.$s" "$actual" | head -10
      fail=1
    fi
  done
done
exit $fail
