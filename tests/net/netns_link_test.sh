#!/usr/bin/env bash
# The link that the duel's latency tests run across (tools/netns_link.sh): at each delay the
# round trip between a client's namespace and the relay's, and between the two clients, is
# what was asked (ping; a range that allows for the jitter and a busy machine, not a timing of
# our code), loss drops about what was asked, nothing outside the link can be reached, and the
# relay in its namespace answers a WebSocket handshake from a client's namespace across the
# slowest link. Exit 77 (skipped) where a link cannot be made, with the reason.
#   tests/net/netns_link_test.sh [FLINCH]   (FLINCH: a build with the relay, for the handshake)
set -u
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=tools/netns_link.sh
. "$here/../../tools/netns_link.sh"
# shellcheck source=tools/duel_relay.sh
. "$here/../../tools/duel_relay.sh"
bin="${1:-}"
DUEL_BIN="$bin"
if ! link_check; then
    echo "SKIP: no network namespaces with tap devices here (see the line above)"
    exit 77
fi
fail=0
trap 'duel_cleanup; link_down' EXIT

# rtt NS ADDRESS COUNT INTERVAL: "sent received min avg max" of a ping run.
rtt() {
    ip netns exec "$1" ping -n -q -c "$3" -i "$4" -W 2 "$2" 2>&1 | awk '
        / packets transmitted/ {sent = $1; got = $4}
        /^rtt/ {split($4, v, "/"); min = v[1]; avg = v[2]; max = v[3]}
        END {print sent + 0, got + 0, min + 0, avg + 0, max + 0}'
}

# within WHAT VALUE LO HI
within() {
    if awk -v v="$2" -v lo="$3" -v hi="$4" 'BEGIN {exit !(v >= lo && v <= hi)}'; then
        echo "ok: $1 $2 (expected $3 to $4)"
    else
        echo "FAIL: $1 $2, expected $3 to $4"
        fail=1
    fi
}

# handshake PORT: a WebSocket handshake from client A's namespace with the relay's.
handshake() {
    # The example key of RFC 6455 and the answer it must get.
    local answer start took
    start=$(date +%s%N)
    answer=$(ip netns exec "$LINK_NS_A" curl -s -i -N --max-time 3 \
        -H "Connection: Upgrade" -H "Upgrade: websocket" \
        -H "Sec-WebSocket-Version: 13" -H "Sec-WebSocket-Protocol: flinch-duel" \
        -H "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==" \
        "http://$LINK_ADDR_RELAY:$1/" 2>&1 | tr -d '\r')
    took=$((($(date +%s%N) - start) / 1000000))
    if grep -q '^HTTP/1.1 101' <<<"$answer" &&
        grep -qi '^Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=$' <<<"$answer"; then
        echo "ok: the relay at $LINK_ADDR_RELAY:$1 took a WebSocket handshake across the" \
            "$LINK_DELAY ms link (curl ran $took ms, most of it waiting for more)"
    else
        echo "FAIL: no WebSocket handshake with the relay across the link; it said:"
        echo "$answer" | head -20
        fail=1
    fi
}

# The relay in its namespace, listening on the link's address; then the handshake.
relay() {
    if duel_relay_start --netns "$LINK_NS_RELAY" --host "$LINK_ADDR_RELAY" \
        "$LINK_DIR/relay.log" 2>/dev/null; then
        handshake "$DUEL_RELAY_PORT"
        duel_relay_stop TERM
    elif grep -q "has no duel relay" "$LINK_DIR/relay.log"; then
        echo "note: $bin was built without the relay; the handshake is not tried"
    else
        echo "FAIL: the relay did not start in its namespace:"
        cat "$LINK_DIR/relay.log"
        fail=1
    fi
}

# Delay and jitter per crossing of a client's wire (a round trip to the relay crosses it
# twice, one between the clients four times).
for setting in "0 0" "50 20" "150 20"; do
    read -r delay jitter <<<"$setting"
    if ! link_up --delay "$delay" --jitter "$jitter"; then
        echo "FAIL: no link at $delay ms ± $jitter ms"
        exit 1
    fi
    for pair in "2 $LINK_ADDR_RELAY relay" "4 $LINK_ADDR_B other-client"; do
        read -r crossings address who <<<"$pair"
        read -r sent got min avg max <<<"$(rtt "$LINK_NS_A" "$address" 10 0.2)"
        echo "delay $delay ± $jitter ms, client to $who: $got of $sent back," \
            "round trip min $min avg $avg max $max ms"
        if [ "$got" != "$sent" ] || [ "$sent" = 0 ]; then
            echo "FAIL: $((sent - got)) of $sent pings lost on a link without loss"
            fail=1
        fi
        lo=$(awk -v n="$crossings" -v d="$delay" -v j="$jitter" 'BEGIN {v = n * (d - j) - 2; print (v > 0 ? v : 0)}')
        hi=$(awk -v n="$crossings" -v d="$delay" -v j="$jitter" 'BEGIN {print n * (d + j) + 40}')
        within "shortest round trip to the $who (ms)" "$min" "$lo" "$hi"
        within "average round trip to the $who (ms)" "$avg" "$lo" "$hi"
    done
    if [ "$delay" = 0 ]; then
        # Only the link's own addresses: no route leads out of a namespace.
        routes=$(ip -n "$LINK_NS_A" route show | grep -vc '^10\.201\.0\.0/24 ')
        if [ "$routes" != 0 ]; then
            echo "FAIL: a client's namespace has routes out:"
            ip -n "$LINK_NS_A" route
            fail=1
        fi
    fi
    if [ "$delay" = 150 ] && [ -n "$bin" ]; then
        relay
    fi
    link_down
done

# Loss: each client drops this share of what enters and of what leaves it, so a ping's
# round trip is lost with 1 - 0.8^2 = 36 %.
if link_up --loss 20; then
    read -r sent got _ <<<"$(rtt "$LINK_NS_A" "$LINK_ADDR_RELAY" 300 0.005)"
    lost=$(awk -v s="$sent" -v g="$got" 'BEGIN {printf "%.1f", s ? 100 * (s - g) / s : 0}')
    echo "loss 20 %: $got of $sent pings back"
    within "share of round trips lost (%)" "$lost" 22 52
    link_down
else
    echo "FAIL: no link with loss"
    fail=1
fi
exit $fail
