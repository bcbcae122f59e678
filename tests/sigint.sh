# Shell helpers of the tests that interrupt a run, sourced by them.

# Returns once process $1 (whose command name is $2) catches SIGINT, which
# the program arranges first thing, or after 10 s, or when it has ended: a
# signal sent earlier, during a slow start on a loaded machine, would land
# before the handler.
wait_until_catching_sigint() {
  local pid="$1" name="$2" caught
  for _ in $(seq 200); do
    [ -r "/proc/$pid/status" ] || return 0
    caught="$(awk '/^SigCgt:/ { print $2 }' "/proc/$pid/status")"
    [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = "$name" ] && (( 0x${caught:-0} & 2 )) && return 0
    sleep 0.05
  done
}

# Returns once file $1 has a line that matches the extended regular
# expression $2 (the output of a job that has started), after 30 s, or when
# process $3 has ended.
wait_for_line() {
  local file="$1" pattern="$2" pid="$3"
  for _ in $(seq 600); do
    grep -qE "$pattern" "$file" 2>/dev/null && return 0
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.05
  done
}

# Sends SIGINT to process $1 and waits up to $2 ms (default 10 s) for it to
# end; a run that does not stop on the signal is then killed before it
# takes the machine's memory, and the call fails.
interrupt_and_reap() {
  local pid="$1" limit="${2:-10000}" waited
  kill -INT "$pid" 2>/dev/null
  for ((waited = 0; waited < limit; waited += 50)); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.05
  done
  kill -0 "$pid" 2>/dev/null || return 0
  echo "--- still running $limit ms after SIGINT"
  kill -KILL "$pid"
  return 1
}
