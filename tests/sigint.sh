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

# Sends SIGINT to process $1 and waits up to 10 s for it to end; a run that
# does not stop on the signal is killed before it takes the machine's memory.
interrupt_and_reap() {
  local pid="$1"
  kill -INT "$pid" 2>/dev/null
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && { echo "--- still running 10 s after SIGINT"; kill -KILL "$pid"; }
}
