#!/usr/bin/env bash
# Online duels across a network link with delay, jitter and loss (tools/netns_link.sh: the
# relay and each player in a network namespace of its own, VDE wires between them): at each
# delay (± 20 ms, none at 0) each way between a player and the relay, with the loss asked for,
# two headless players play a whole match on the wall clock. Every match must complete, both
# sides' match traces must be the same, and each run says the input delay chosen, the share
# of frames that had to wait for the other side's input, and how long the longest wait was
# (lost packets are sent again by TCP: loss shows as waits of a retransmission's length).
#   tools/duel_latency.sh FLINCH [--bench] [--loss PCT] [--delays "0 50 150 50/2"]
# A run is DELAY or DELAY/LOSS (percent of the packets dropped each way on each player's
# wire); --loss is the loss of the runs that name none. The runs go at once, each on a link
# of its own (they are mostly waiting on the wall clock), so the whole takes about one
# match's time. --bench prints bench/run's ROW lines as well. Exit 77 when the link cannot be
# made here.
set -u
DUEL_BIN="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
shift
cd "$(dirname "$0")/.." || exit 2
bench=0
loss=0
delays="0 50 150"
while [ $# -gt 0 ]; do
    case "$1" in
    --bench) bench=1 ;;
    --loss)
        loss="${2:?--loss needs a percentage}"
        shift
        ;;
    --delays)
        delays="${2:?--delays needs a list}"
        shift
        ;;
    *)
        echo "unknown option: $1" >&2
        exit 2
        ;;
    esac
    shift
done
for run in $delays; do
    if ! [[ "$run" =~ ^[0-9]+(/[0-9]+(\.[0-9]+)?)?$ ]]; then
        echo "a run is DELAY or DELAY/LOSS in whole ms and percent, not '$run'" >&2
        exit 2
    fi
done
# shellcheck source=tools/netns_link.sh
. tools/netns_link.sh
# shellcheck source=tools/duel_relay.sh
. tools/duel_relay.sh
link_check || exit 77

dir=$(mktemp -d)
runners=()
# shellcheck disable=SC2317 # called by the trap
stop_runs() {
    local runner
    for runner in "${runners[@]}"; do
        kill "$runner" 2>/dev/null
    done
    wait
    rm -rf "$dir"
}
trap stop_runs EXIT

# One run, in a subshell of its own with its own link: writes $dir/$tag-{relay,host,guest}
# and $dir/$tag.result ("ok" or the reasons it failed, one a line).
one_run() { # TAG DELAY JITTER LOSS SEED
    local tag="$1" delay="$2" jitter="$3" runloss="$4" seed="$5"
    trap 'duel_cleanup; link_down' EXIT
    trap 'exit 143' TERM
    if ! link_up --delay "$delay" --jitter "$jitter" --loss "$runloss" \
        --name "flinch-duel-$$-$tag" 2>"$dir/$tag.link"; then
        echo "no link: $(cat "$dir/$tag.link")" >"$dir/$tag.result"
        return
    fi
    if ! duel_relay_start --netns "$LINK_NS_RELAY" --host "$LINK_ADDR_RELAY" \
        "$dir/$tag-relay" 2>/dev/null; then
        echo "the relay did not start: $(tail -n 2 "$dir/$tag-relay")" >"$dir/$tag.result"
        return
    fi
    ip netns exec "$LINK_NS_A" timeout 600 "$DUEL_BIN" --headless --duel-host \
        --relay "$DUEL_RELAY" --seed "$seed" --trace >"$dir/$tag-host" 2>&1 &
    local host_pid=$!
    duel_track "$host_pid"
    local problems=()
    if ! duel_wait_code "$dir/$tag-host" 30 2>/dev/null; then
        problems+=("the host got no code: $(tail -n 1 "$dir/$tag-host")")
    else
        ip netns exec "$LINK_NS_B" timeout 600 "$DUEL_BIN" --headless --duel-join "$DUEL_CODE" \
            --relay "$DUEL_RELAY" --seed $((seed + 100)) --trace >"$dir/$tag-guest" 2>&1 &
        duel_track $!
        wait $!
    fi
    wait "$host_pid"
    duel_relay_stop TERM
    local side
    for side in host guest; do
        if ! grep -q "^duel over: Player[12] wins" "$dir/$tag-$side" 2>/dev/null; then
            problems+=("the $side's match did not complete: $(tail -n 1 "$dir/$tag-$side" 2>/dev/null)")
        fi
    done
    if ! diff <(duel_match_trace "$dir/$tag-host") <(duel_match_trace "$dir/$tag-guest") \
        >/dev/null 2>&1; then
        problems+=("the two sides' match traces differ")
    fi
    if [ ${#problems[@]} = 0 ]; then
        echo ok >"$dir/$tag.result"
    else
        printf '%s\n' "${problems[@]}" >"$dir/$tag.result"
    fi
}

# What a side's waits for the other's input looked like, from its trace's "duel" lines: the
# longest and all of them together (the session's own clock), and how many passed half a
# second (those are traced one by one: "the opponent's input for frame N came after X ms").
waits() {
    local summary slow
    summary=$(sed -n 's/^ *[0-9.]* duel waits: [0-9]* of [0-9]* frames, \(longest .*\)$/\1/p' "$1" 2>/dev/null)
    slow=$(grep -c " duel the opponent's input for frame .* came after" "$1" 2>/dev/null)
    echo "${summary:-no waits traced}, ${slow:-0} past half a second"
}

tags=()
for run in $delays; do
    delay="${run%%/*}"
    runloss="$loss"
    [ "$run" != "$delay" ] && runloss="${run#*/}"
    jitter=20
    [ "$delay" = 0 ] && jitter=0
    tag="d$delay-l$runloss"
    tags+=("$tag|$delay|$jitter|$runloss")
    one_run "$tag" "$delay" "$jitter" "$runloss" $((100 + delay)) &
    runners+=($!)
done
wait "${runners[@]}"
runners=()

fail=0
for entry in "${tags[@]}"; do
    IFS='|' read -r tag delay jitter runloss <<<"$entry"
    result=$(cat "$dir/$tag.result" 2>/dev/null || echo "the run left no result")
    ok=yes
    if [ "$result" != ok ]; then
        ok=no
        fail=1
        while IFS= read -r line; do
            echo "FAIL: at $delay ms, loss $runloss %: $line"
        done <<<"$result"
    fi
    # "duel: 3120 frames, 12 waited for the other side (0.4%), input delay 4 frames, round trip 2.1 ms"
    for side in host guest; do
        stats=$(sed -n 's/^duel: \(.*\)$/\1/p' "$dir/$tag-$side" 2>/dev/null)
        echo "$delay ms ± $jitter ms, loss $runloss %, $side: $stats; waits: $(waits "$dir/$tag-$side")"
    done
    if [ "$bench" = 1 ]; then
        h=$(sed -n 's/^duel: .* (\([0-9.]*\)%), input delay \([0-9]*\) frames, round trip \([0-9.]*\) ms$/\1 \2 \3/p' "$dir/$tag-host" 2>/dev/null)
        g=$(sed -n 's/^duel: .* (\([0-9.]*\)%), .*$/\1/p' "$dir/$tag-guest" 2>/dev/null)
        read -r hw d rtt <<<"$h"
        echo "ROW|Online duel at $delay ms ± $jitter ms each way, loss $runloss % each way, whole match on the wall clock|input delay ${d:-?} frames, frames that waited ${hw:-?} % (host), ${g:-?} % (guest), host waits $(waits "$dir/$tag-host")|every match completes, traces identical|measured round trip ${rtt:-?} ms|$ok"
    fi
done
exit $fail
