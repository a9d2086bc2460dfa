#!/usr/bin/env bash
# Online duels between two headless players of the real game through the relay, all on
# 127.0.0.1: a whole match in lockstep (both sides' match traces the same, line for line), a
# player killed mid-match (the other wins, told the opponent left), and codes that are wrong,
# ended or not codes at all, and a relay that is not there (each a clear message, no wait).
set -u
bin="$1"
fail=0
dir=$(mktemp -d)
pids=()
trap 'kill -9 "${pids[@]}" 2>/dev/null; rm -rf "$dir"' EXIT

# The fast runs send their inputs as fast as they play: a relay that takes that many.
"$bin" --serve-duels --port 0 --messages-per-second 5000 >"$dir/relay" 2>&1 &
pids+=($!)
port=""
for _ in $(seq 1 100); do
    port=$(sed -n 's#.*serving duels .* on ws://127\.0\.0\.1:\([0-9]*\)$#\1#p' "$dir/relay")
    [ -n "$port" ] && break
    sleep 0.1
done
if [ -z "$port" ]; then
    echo "FAIL: the relay did not say where it listens"; cat "$dir/relay"; exit 1
fi
relay="ws://127.0.0.1:$port"

# Starts the room's maker in the background (its output in $dir/$1) and prints its code.
host() {
    local name="$1"
    shift
    timeout 120 "$bin" --headless --duel-host --relay "$relay" "$@" >"$dir/$name" 2>"$dir/$name.err" &
    host_pid=$!
    pids+=("$host_pid")
    code=""
    for _ in $(seq 1 100); do
        code=$(sed -n 's/.* duel code \([A-Z0-9]*\)$/\1/p' "$dir/$name")
        [ -n "$code" ] && break
        sleep 0.1
    done
    if [ -z "$code" ]; then
        echo "FAIL: the host printed no code"; cat "$dir/$name" "$dir/$name.err"; fail=1
    fi
}

# The match as both sides saw it: every line but each side's own "duel" lines.
match_trace() {
    grep -v -e '^ *[0-9.]* duel ' -e '^duel' "$1"
}

# 1. A whole match.
host full --seed 11 --duel-fast --trace
timeout 120 "$bin" --headless --duel-join "$code" --relay "$relay" --seed 12 --duel-fast --trace \
    >"$dir/guest" 2>"$dir/guest.err"
guest_rc=$?
wait "$host_pid"
host_rc=$?
if [ "$host_rc" != 0 ] || [ "$guest_rc" != 0 ]; then
    echo "FAIL: a whole match: host exited $host_rc, guest $guest_rc"
    tail -n 5 "$dir/full" "$dir/full.err" "$dir/guest" "$dir/guest.err"; fail=1
fi
for side in full guest; do
    if ! grep -q "^duel over: Player[12] wins [0-9]*-[0-9]*; this side played" "$dir/$side"; then
        echo "FAIL: $side did not say who won"; tail -n 5 "$dir/$side"; fail=1
    fi
    if ! grep -q "input delay [0-9]* frames" "$dir/$side"; then
        echo "FAIL: $side did not say the input delay it played with"; fail=1
    fi
done
if ! diff <(match_trace "$dir/full") <(match_trace "$dir/guest") >"$dir/diff"; then
    echo "FAIL: the two sides' match traces differ"; head -n 20 "$dir/diff"; fail=1
fi
# The trace is of a real match: both players' taps, a slap that landed, the game-over pop-up.
for want in "input Player1 down" "input Player2 down" "cue slap" "GameFinishedPopup Open"; do
    if ! grep -q "$want" "$dir/full"; then
        echo "FAIL: the match trace has no '$want'"; fail=1
    fi
done
winner_host=$(sed -n 's/^duel over: \(Player[12] wins [0-9-]*\);.*/\1/p' "$dir/full")
winner_guest=$(sed -n 's/^duel over: \(Player[12] wins [0-9-]*\);.*/\1/p' "$dir/guest")
if [ -z "$winner_host" ] || [ "$winner_host" != "$winner_guest" ]; then
    echo "FAIL: the sides disagree on the result: '$winner_host' and '$winner_guest'"; fail=1
fi
ended_code="$code"

# 2. Codes: one that ended, one no room has, one that is no code. Each is told so, at once.
check_refused() {
    local want="$1"
    shift
    out=$(timeout 20 "$bin" --headless --duel-join "$1" --relay "$relay" 2>&1)
    got=$?
    if [ "$got" != 1 ] || ! grep -q -- "$want" <<<"$out"; then
        echo "FAIL: joining '$1' exited $got, wanted 1 and '$want'"; echo "$out"; fail=1
    fi
}
check_refused "the duel $ended_code has ended; ask for a new code" "$ended_code"
wrong=ABCDEF
[ "$ended_code" = "$wrong" ] && wrong=ABCDEG
check_refused "there is no duel with the code $wrong" "$wrong"
check_refused "is not a duel code" "HELLO"
out=$(timeout 20 "$bin" --headless --duel-host --relay ws://127.0.0.1:1 2>&1)
got=$?
if [ "$got" != 1 ] || ! grep -q "cannot reach the duel relay" <<<"$out"; then
    echo "FAIL: a relay that is not there: exited $got"; echo "$out"; fail=1
fi
out=$("$bin" --headless --duel-join 2>&1)
if [ $? != 2 ] || ! grep -q "needs the room's code" <<<"$out"; then
    echo "FAIL: --duel-join without a code"; echo "$out"; fail=1
fi

# 3. The guest is killed mid-match (both on the wall clock, as people play): the host is told
#    the opponent left and wins.
host left --seed 21 --trace
# Not under timeout: the kill is for the player itself (the clean-up ends it in any case).
"$bin" --headless --duel-join "$code" --relay "$relay" --seed 22 --trace >"$dir/killed" 2>&1 &
guest_pid=$!
pids+=("$guest_pid")
for _ in $(seq 1 100); do
    grep -q "input Player2 down" "$dir/killed" && break
    sleep 0.1
done
if ! grep -q "input Player2 down" "$dir/killed"; then
    echo "FAIL: the guest never played"; tail -n 5 "$dir/killed"; fail=1
fi
kill -9 "$guest_pid"
wait "$guest_pid" 2>/dev/null
wait "$host_pid"
host_rc=$?
if [ "$host_rc" != 0 ] || ! grep -q "over: the opponent left" "$dir/left" ||
    ! grep -q "^duel over: Player1 wins .*(the opponent left); this side played Player1" "$dir/left" ||
    ! grep -q "GameFinishedPopup Open" "$dir/left"; then
    echo "FAIL: the host of a guest killed mid-match exited $host_rc"
    tail -n 8 "$dir/left" "$dir/left.err"; fail=1
fi

# 4. The relay goes away mid-match and comes back: both players are told the connection to it
#    was lost (no waiting screen forever), and the relay started again takes new duels.
relay_pid=""
start_relay() {
    "$bin" --serve-duels --port "$1" >"$dir/relay2" 2>&1 &
    relay_pid=$!
    pids+=("$relay_pid")
    port2=""
    for _ in $(seq 1 100); do
        port2=$(sed -n 's#.*serving duels .* on ws://127\.0\.0\.1:\([0-9]*\)$#\1#p' "$dir/relay2")
        [ -n "$port2" ] && break
        sleep 0.1
    done
}
start_relay 0
relay="ws://127.0.0.1:$port2"
host restarted --seed 31 --trace
"$bin" --headless --duel-join "$code" --relay "$relay" --seed 32 --trace >"$dir/cut" 2>&1 &
guest_pid=$!
pids+=("$guest_pid")
for _ in $(seq 1 100); do
    grep -q "input Player2 down" "$dir/cut" && break
    sleep 0.1
done
kill -TERM "$relay_pid"
wait "$relay_pid"
wait "$host_pid"
host_rc=$?
wait "$guest_pid"
guest_rc=$?
if [ "$host_rc" != 1 ] || [ "$guest_rc" != 1 ] ||
    ! grep -q "connection to the duel relay was lost" "$dir/restarted.err" ||
    ! grep -q "connection to the duel relay was lost" "$dir/cut"; then
    echo "FAIL: a relay gone mid-match: host exited $host_rc, guest $guest_rc"
    cat "$dir/restarted.err"; tail -n 3 "$dir/cut"; fail=1
fi
start_relay "$port2"
if [ -z "$port2" ]; then
    echo "FAIL: the relay did not start again"; cat "$dir/relay2"; fail=1
else
    host again --duel-fast
    [ -n "$code" ] || { echo "FAIL: the relay started again makes no room"; fail=1; }
    kill -9 "$host_pid" 2>/dev/null
fi
exit $fail
