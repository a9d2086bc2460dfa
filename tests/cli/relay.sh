#!/usr/bin/env bash
# The duel relay as the binary runs it: flags refused in words, a relay on a free port of
# 127.0.0.1 that answers a WebSocket handshake and stops cleanly on SIGTERM.
set -u
bin="$1"
DUEL_BIN="$bin"
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=tools/duel_relay.sh
. "$here/../../tools/duel_relay.sh"
fail=0
out_dir=$(mktemp -d)
trap 'duel_cleanup; rm -rf "$out_dir"' EXIT

check_refused() {
    local pattern="$1"
    shift
    out=$("$bin" "$@" 2>&1)
    got=$?
    if [ "$got" != 2 ] || ! grep -q -- "$pattern" <<<"$out"; then
        echo "FAIL: $* exited $got, wanted 2 and '$pattern'"; echo "$out"; fail=1
    fi
}
check_refused "needs --port" --serve-duels
check_refused "--port needs a whole number" --serve-duels --port 99999
check_refused "does not take --headless" --serve-duels --port 0 --headless

duel_relay_start "$out_dir/out" || { echo "FAIL: the relay did not start"; exit 1; }
port="$DUEL_RELAY_PORT"
relay="$DUEL_RELAY_PID"
if [ "$DUEL_RELAY" != "ws://127.0.0.1:$port" ]; then
    echo "FAIL: the relay listens on $DUEL_RELAY, not on 127.0.0.1 alone"; fail=1
fi
# A WebSocket handshake on the port it named is answered with 101.
reply=$(timeout 10 bash -c 'exec 3<>/dev/tcp/127.0.0.1/'"$port"'
printf "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n" >&3
head -c 12 <&3')
if [ "$reply" != "HTTP/1.1 101" ]; then
    echo "FAIL: no WebSocket handshake on port $port: '$reply'"; fail=1
fi
kill -TERM "$relay"
wait "$relay"
got=$?
if [ "$got" != 0 ] || ! grep -q "relay stopped" "$out_dir/out"; then
    echo "FAIL: the relay exited $got on SIGTERM"; cat "$out_dir/out"; fail=1
fi
exit $fail
