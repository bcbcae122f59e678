#!/bin/bash
# Runs every ```tv example of a Markdown file through tivak and checks what
# each one states about its run.
#
# Usage: run_examples.sh TIVAK FILE [SLICE COUNT]
#
# Each example is a complete model file, run as "tivak -m -q example.tv".
# Comments in it state the expected run:
#   // status: N     the exit status (0 when no such comment is given);
#   ... // => TEXT   a line the run prints, on the standard error stream when
#                    TEXT starts with "[error] ", else on the standard output;
#                    each stream must print its lines in the order of these
#                    comments (whole lines, trailing blanks ignored).
# Any sanitizer report fails the example. Leak detection is off for examples
# that expect a non-zero status: a fatal error ends the process at once, by
# design, without releasing the model.
#
# With SLICE and COUNT only the examples whose number (from 0, in file
# order) modulo COUNT equals SLICE are run, so that the examples can be
# spread over several test processes. The machine may be busy: each example
# costs two processes, tivak and one awk.
set -u
bin="$1"; doc="$2"; slice="${3:-0}"; count="${4:-1}"
[ -x "$bin" ] || { echo "not an executable: $bin"; exit 2; }
[ -f "$doc" ] || { echo "no such file: $doc"; exit 2; }
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

# Example k goes to $tmp/k.tv, the lines it expects on each stream to
# $tmp/k.out and $tmp/k.err; $tmp/index has one line per example: k, the
# line of its opening fence, its expected status.
awk -v dir="$tmp" '
  BEGIN { n = 0 }
  function flush() {
    print n, start, status > (dir "/index")
    close(file); close(out); close(err); n++
  }
  /^```tv[ \t]*$/ {
    if (open) { print FILENAME ":" FNR ": fence inside an example"; bad = 1; exit }
    open = 1; start = FNR; status = 0
    file = dir "/" n ".tv"; out = dir "/" n ".out"; err = dir "/" n ".err"
    printf "" > file; printf "" > out; printf "" > err
    next
  }
  open && /^```[ \t]*$/ { open = 0; flush(); next }
  open {
    print > file
    if ($0 ~ /^[ \t]*\/\/ status: *[0-9]+[ \t]*$/) { sub(/^[ \t]*\/\/ status: */, ""); status = $0 + 0 }
    else if (match($0, /\/\/ => */)) {
      text = substr($0, RSTART + RLENGTH); sub(/[ \t]+$/, "", text)
      print text > (text ~ /^\[error\] / ? err : out)
    }
  }
  END {
    if (open) { print FILENAME ": example without closing fence"; bad = 1 }
    if (!bad && n == 0) { print FILENAME ": no ```tv example found"; bad = 1 }
    exit bad
  }
' "$doc" || exit 1

fail=0
run=0
total=0
while read -r k line expected_status; do
  total=$((total + 1))
  [ $((k % count)) = "$slice" ] || continue
  run=$((run + 1))
  asan="${ASAN_OPTIONS:-}"
  [ "$expected_status" != 0 ] && asan="${asan:+$asan:}detect_leaks=0"
  ASAN_OPTIONS="$asan" "$bin" -m -q "$tmp/$k.tv" >"$tmp/out" 2>"$tmp/err" </dev/null
  status=$?
  # Reads the printed lines of both streams, then the expected ones (files
  # told apart by name: empty ones give no line); prints the problems found,
  # nothing when the example holds.
  awk -v status="$status" -v expected="$expected_status" -v where="$doc:$line" '
    { file = FILENAME == ARGV[1] ? 1 : FILENAME == ARGV[2] ? 2 : FILENAME == ARGV[3] ? 3 : 4
      sub(/[ \t]+$/, "") }
    file <= 2 {
      got[file, ++ngot[file]] = $0
      if (file == 2 && /Sanitizer/) sanitizer = 1
      next
    }
    { s = file - 2
      while (at[s] < ngot[s] && got[s, at[s] + 1] != $0) at[s]++
      if (at[s] == ngot[s]) { missing[s] = missing[s] "  not printed (in this order): " $0 "\n"; next }
      at[s]++ }
    END {
      if (status != expected) problems = problems "  exit status " status ", expected " expected "\n"
      if (sanitizer) problems = problems "  sanitizer report\n"
      problems = problems missing[1] missing[2]
      if (problems == "") exit 0
      printf "%s: example fails\n%s", where, problems
      for (s = 1; s <= 2; s++) {
        print (s == 1 ? "  --- standard output:" : "  --- standard error:")
        for (i = 1; i <= ngot[s] && i <= 20; i++) print "  | " got[s, i]
      }
      exit 1
    }
  ' "$tmp/out" "$tmp/err" "$tmp/$k.out" "$tmp/$k.err" || fail=1
done <"$tmp/index"
echo "$run of $total examples run"
exit $fail
