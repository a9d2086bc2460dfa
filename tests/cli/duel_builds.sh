#!/usr/bin/env bash
# The online duel's match is decided the same in the browser's WebAssembly as in the native
# build: duels between two headless native players are recorded (--duel-record: the seed, the
# hands and every frame's inputs), then each record is played again by the native build and
# by the browser build's code under Node (flinch_duel_replay.js); the three match traces (the
# live duel's, the native replay's, the WebAssembly replay's) must be the same line for line,
# down to the last state hash. One duel is played out, one ends with a player killed mid-match.
#   tests/cli/duel_builds.sh NATIVE_FLINCH WASM_REPLAY_JS
set -u
bin="$1"
wasm="$2"
DUEL_BIN="$bin"
root="$(cd "$(dirname "$0")/../.." && pwd)"
# shellcheck source=tools/duel_relay.sh
. "$root/tools/duel_relay.sh"
fail=0
dir=$(mktemp -d)
trap 'duel_cleanup; [ -n "${KEEP:-}" ] || rm -rf "$dir"' EXIT
scenes="$root/scenes"

duel_relay_start "$dir/relay" --messages-per-second 5000 || exit 1
relay="$DUEL_RELAY"

wait_for_code() {
    code=""
    if duel_wait_code "$1"; then
        code="$DUEL_CODE"
    else
        echo "FAIL: no code in $1"; fail=1
    fi
}

# Plays the record $1 natively and in WebAssembly and compares both with the live trace $2.
compare() {
    local record="$1" live="$2"
    if ! "$bin" --headless --duel-replay "$record" --trace >"$dir/native" 2>"$dir/native.err"; then
        echo "FAIL: the native build does not play $record"; cat "$dir/native.err"; fail=1
        return
    fi
    if ! node --no-experimental-fetch "$wasm" --duel-replay "$record" --scenes "$scenes" --trace \
        >"$dir/wasm" 2>"$dir/wasm.err"; then
        echo "FAIL: the WebAssembly build does not play $record"; cat "$dir/wasm.err"; fail=1
        return
    fi
    if ! diff <(duel_match_trace "$live") <(duel_match_trace "$dir/native") >"$dir/diff"; then
        echo "FAIL: the native replay of $record is not the duel it recorded"
        head -n 20 "$dir/diff"; fail=1
    fi
    if ! diff "$dir/native" "$dir/wasm" >"$dir/diff"; then
        echo "FAIL: the WebAssembly build plays $record otherwise than the native build"
        head -n 20 "$dir/diff"; fail=1
    fi
    if ! grep -q "^duel replay hash [0-9a-f]\{16\}$" "$dir/wasm" ||
        ! grep -q "^duel replay: [0-9]* frames, Player[12] wins" "$dir/wasm"; then
        echo "FAIL: the WebAssembly replay of $record did not reach the end of the match"
        tail -n 3 "$dir/wasm"; fail=1
    fi
    if [ "$(grep -c ' input Player' "$dir/wasm")" -lt 10 ]; then
        echo "FAIL: the record $record has hardly any input"; fail=1
    fi
}

# 1. A duel played out, as fast as both sides can.
"$bin" --headless --duel-host --relay "$relay" --seed 61 --duel-fast --trace \
    --duel-record "$dir/full.rec" >"$dir/full" 2>&1 &
host_pid=$!
duel_track "$host_pid"
wait_for_code "$dir/full"
timeout 120 "$bin" --headless --duel-join "$code" --relay "$relay" --seed 62 --duel-fast \
    --duel-record "$dir/guest.rec" >/dev/null 2>&1
wait "$host_pid"
if ! cmp -s "$dir/full.rec" "$dir/guest.rec"; then
    echo "FAIL: the two sides recorded different duels"; fail=1
fi
compare "$dir/full.rec" "$dir/full"

# 2. A duel whose guest is killed mid-match, on the wall clock: the host's record ends with
#    the forfeit, and its replay shows the same win.
"$bin" --headless --duel-host --relay "$relay" --seed 71 --trace \
    --duel-record "$dir/left.rec" >"$dir/left" 2>&1 &
host_pid=$!
duel_track "$host_pid"
wait_for_code "$dir/left"
"$bin" --headless --duel-join "$code" --relay "$relay" --seed 72 --trace >"$dir/killed" 2>&1 &
guest_pid=$!
duel_track "$guest_pid"
for _ in $(seq 1 150); do
    [ "$(grep -c ' input Player' "$dir/killed")" -ge 12 ] && break
    sleep 0.1
done
kill -9 "$guest_pid"
wait "$host_pid"
if ! grep -q "^forfeit 1$" "$dir/left.rec"; then
    echo "FAIL: the record of a duel the guest left has no forfeit"; tail -n 3 "$dir/left.rec"
    fail=1
fi
compare "$dir/left.rec" "$dir/left"

# 3. A record that is not one is refused in words.
printf 'hello\n' >"$dir/bad.rec"
out=$("$bin" --headless --duel-replay "$dir/bad.rec" 2>&1)
if [ $? != 1 ] || ! grep -q "not a duel record" <<<"$out"; then
    echo "FAIL: a file that is no record: $out"; fail=1
fi
head -n 5 "$dir/full.rec" >"$dir/cut.rec"
out=$("$bin" --headless --duel-replay "$dir/cut.rec" 2>&1)
if [ $? != 1 ] || ! grep -q "no end line" <<<"$out"; then
    echo "FAIL: a record cut short: $out"; fail=1
fi
exit $fail
