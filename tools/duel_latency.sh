#!/usr/bin/env bash
# Online duels across a network link with delay, jitter and loss (tools/netns_link.sh: the
# relay and each player in a network namespace of its own, VDE wires between them): at
# 0, 50 and 150 ms (± 20 ms) each way between a player and the relay, two headless players
# play a whole match on the wall clock. Every match must complete, both sides' match traces
# must be the same, and each run says the input delay chosen and the share of frames that
# had to wait for the other side's input.
#   tools/duel_latency.sh FLINCH [--bench] [--loss PCT] [--delays "0 50 150"]
# --bench prints bench/run's ROW lines as well. Exit 77 when the link cannot be made here.
set -u
bin="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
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
# shellcheck source=tools/netns_link.sh
. tools/netns_link.sh
link_check || exit 77

fail=0
dir=$(mktemp -d)
pids=()
trap 'kill -9 "${pids[@]}" 2>/dev/null; link_down 2>/dev/null; rm -rf "$dir"' EXIT
port=47100

match_trace() {
    grep -v -e '^ *[0-9.]* duel ' -e '^duel' "$1"
}

for delay in $delays; do
    jitter=20
    [ "$delay" = 0 ] && jitter=0
    name="flinch-duel-$$-$delay"
    if ! link_up --delay "$delay" --jitter "$jitter" --loss "$loss" --name "$name"; then
        echo "FAIL: no link at $delay ms"; fail=1; continue
    fi
    ip netns exec "$LINK_NS_RELAY" "$bin" --serve-duels --port "$port" --host "$LINK_ADDR_RELAY" \
        >"$dir/relay-$delay" 2>&1 &
    relay_pid=$!
    pids+=("$relay_pid")
    for _ in $(seq 1 100); do
        grep -q "serving duels" "$dir/relay-$delay" && break
        sleep 0.1
    done
    relay="ws://$LINK_ADDR_RELAY:$port"
    ip netns exec "$LINK_NS_A" timeout 600 "$bin" --headless --duel-host --relay "$relay" \
        --seed $((100 + delay)) --trace >"$dir/host-$delay" 2>&1 &
    host_pid=$!
    pids+=("$host_pid")
    code=""
    for _ in $(seq 1 300); do
        code=$(sed -n 's/.* duel code \([A-Z0-9]*\)$/\1/p' "$dir/host-$delay")
        [ -n "$code" ] && break
        sleep 0.1
    done
    if [ -z "$code" ]; then
        echo "FAIL: at $delay ms the host got no code"; tail -n 3 "$dir/host-$delay"; fail=1
    else
        ip netns exec "$LINK_NS_B" timeout 600 "$bin" --headless --duel-join "$code" \
            --relay "$relay" --seed $((200 + delay)) --trace >"$dir/guest-$delay" 2>&1
    fi
    wait "$host_pid"
    kill "$relay_pid" 2>/dev/null
    wait "$relay_pid" 2>/dev/null
    link_down
    for side in host guest; do
        if ! grep -q "^duel over: Player[12] wins" "$dir/$side-$delay"; then
            echo "FAIL: at $delay ms the $side's match did not complete"
            tail -n 4 "$dir/$side-$delay"; fail=1
        fi
    done
    if ! diff <(match_trace "$dir/host-$delay") <(match_trace "$dir/guest-$delay") >/dev/null; then
        echo "FAIL: at $delay ms the two sides' match traces differ"; fail=1
    fi
    # "duel: 3120 frames, 12 waited for the other side (0.4%), input delay 4 frames, round trip 2.1 ms"
    for side in host guest; do
        stats=$(sed -n 's/^duel: \(.*\)$/\1/p' "$dir/$side-$delay")
        echo "$delay ms ± $jitter ms, loss $loss %, $side: $stats"
    done
    if [ "$bench" = 1 ]; then
        h=$(sed -n 's/^duel: .* (\([0-9.]*\)%), input delay \([0-9]*\) frames, round trip \([0-9.]*\) ms$/\1 \2 \3/p' "$dir/host-$delay")
        g=$(sed -n 's/^duel: .* (\([0-9.]*\)%), .*$/\1/p' "$dir/guest-$delay")
        read -r hw d rtt <<<"$h"
        echo "ROW|Online duel at $delay ms ± $jitter ms each way (loss $loss %), whole match on the wall clock|input delay ${d:-?} frames, frames that waited ${hw:-?} % (host), ${g:-?} % (guest)|every match completes, traces identical|measured round trip ${rtt:-?} ms|$([ "$fail" = 0 ] && echo yes || echo no)"
    fi
done
exit $fail
