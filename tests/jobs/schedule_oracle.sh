#!/bin/bash
# Oracle for schedules: every schedule that a golden case prints (a timed
# trace "Trace: a@1, b@3/2" or a retiming result) is fired by a "simulate"
# job with those dates on the case's model, and must fire completely.
#
# simulate takes integer dates, so a schedule with fractions is fired on
# the model with time scaled by the least common multiple D of its
# denominators: every integer in the firing intervals and in the parameter
# constraint is multiplied by D. A schedule of a model that asks for
# absolute dates is also accepted read as absolute dates. Costs do not
# change what fires: they are left out, so that the replay needs no cost
# classes.
# Usage: schedule_oracle.sh <tivak> <e2e dir>
set -u
bin="$1"; cases="$2"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
fail=0; checked=0

gcd() { local a=$1 b=$2 t; while [ "$b" -ne 0 ]; do t=$((a % b)); a=$b; b=$t; done; echo "$a"; }

# The model's declarations (the lines before the first job), time scaled by $2.
scaled_model() {
  awk -v d="$2" '
    function scale(s,   out, i) {
      out = ""
      while (match(s, /[0-9]+/)) {
        out = out substr(s, 1, RSTART - 1) (substr(s, RSTART, RLENGTH) * d)
        s = substr(s, RSTART + RLENGTH)
      }
      return out s
    }
    /^(check|simulate|retime|graph)([ [(]|$)/ { exit }
    /^cost_rate/ { next }
    /^transition/ {
      sub(/\[ *cost *= *[^],]*\] */, ""); sub(/, *cost *= *[^],]*/, ""); sub(/cost *= *[^],]*, */, "")
    }
    /^parameters/ { print scale($0); next }
    /^transition/ && (w = index($0, " when")) > 0 {
      head = substr($0, 1, w - 1)
      if (match(head, /[[(][^][()]*,[^][()]*[])] *$/)) {
        head = substr(head, 1, RSTART - 1) scale(substr(head, RSTART))
      }
      print head substr($0, w); next
    }
    { print }' "$1"
}

# Fires the schedule (items "name@n" or "name@n/d") on the model; $3 = 1
# reads the dates as absolute ones.
fires() {
  local model=$1 line=$2 absolute=$3 work=$4 D=1 item den seq="" prev_num=0 num
  IFS=',' read -ra items <<< "${line//, /,}"
  for item in "${items[@]}"; do
    den=1; [[ "${item##*@}" == */* ]] && den="${item##*/}"
    D=$((D / $(gcd "$D" "$den") * den))
  done
  for item in "${items[@]}"; do
    local name="${item%@*}" date="${item##*@}"
    num="${date%%/*}"; den=1; [[ "$date" == */* ]] && den="${date##*/}"
    local scaled=$((num * D / den))
    if [ "$absolute" = 1 ]; then
      local delay=$((scaled - prev_num))
      [ "$delay" -lt 0 ] && return 1
      prev_num=$scaled; scaled=$delay
    fi
    [ -n "$seq" ] && seq="$seq, "
    seq="$seq\"$name\" @ $scaled"
  done
  { scaled_model "$model" "$D"; echo "simulate [quiet] $seq"; } > "$work/replay.tv"
  "$bin" -m "$work/replay.tv" > "$work/out" 2> "$work/err" || return 1
  [ ! -s "$work/err" ]
}

# Replays one schedule of a case in its own directory; a failure leaves a
# report there.
replay() {
  local dir=$1 line=$2 work=$3 absolute=0
  mkdir -p "$work"
  grep -q absolute "$dir/model.tv" "$dir/args" 2>/dev/null && absolute=1
  fires "$dir/model.tv" "$line" 0 "$work" && return
  [ $absolute = 1 ] && fires "$dir/model.tv" "$line" 1 "$work" && return
  { echo "--- $(basename "$dir"): the schedule \"$line\" does not fire:"; cat "$work/err"; } \
    > "$work/failed"
}

# Three replays at a time.
item='[^,@]+@[0-9]+(/[0-9]+)?'
for dir in "$cases"/*/; do
  [ -f "$dir/model.tv" ] && [ -f "$dir/expected.stdout" ] || continue
  while IFS= read -r line; do
    checked=$((checked + 1))
    [ "$(jobs -rp | wc -l)" -ge 3 ] && wait -n
    replay "$dir" "$line" "$tmp/$checked" &
  done < <(sed -E 's/\x1b\[[0-9;]*m//g; s/^Trace: //' "$dir/expected.stdout" | grep -E "^$item(, $item)*$")
done
wait
for f in "$tmp"/*/failed; do
  [ -f "$f" ] && { cat "$f"; fail=1; }
done
echo "$checked schedules replayed"
[ "$checked" -gt 0 ] || { echo "--- no schedule found"; fail=1; }
exit $fail
