#!/usr/bin/env bash
# Online duels between two headless players of the real game through the relay, all on
# 127.0.0.1: a whole match in lockstep and a rematch both ask for (both sides' match traces
# the same, line for line, across the two), a
# player killed or frozen mid-match (the other wins, told the opponent left), codes that are
# wrong, ended or not codes at all, a relay that is not there, and a relay stopped, killed or
# frozen mid-match (both players told the connection was lost, neither left waiting).
set -u
DUEL_BIN="$1"
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=tools/duel_relay.sh
. "$here/../../tools/duel_relay.sh"
fail=0
dir=$(mktemp -d)
trap 'duel_cleanup; rm -rf "$dir"' EXIT

# The fast runs send their inputs as fast as they play: a relay that takes that many. A
# player silent for 4 s (frozen, or gone without a word) is let go.
duel_relay_start "$dir/relay" --messages-per-second 5000 --silent-seconds 4 || exit 1
relay="$DUEL_RELAY"

# Starts the room's maker in the background (its output in $dir/$1) and sets code.
host() {
    local name="$1"
    shift
    timeout 120 "$DUEL_BIN" --headless --duel-host --relay "$relay" "$@" >"$dir/$name" \
        2>"$dir/$name.err" &
    host_pid=$!
    duel_track "$host_pid"
    code=""
    if duel_wait_code "$dir/$name"; then
        code="$DUEL_CODE"
    else
        echo "FAIL: the host printed no code"; cat "$dir/$name.err"; fail=1
    fi
}

# Starts the guest in the background (output and errors in $dir/$1), playing until it has
# played a few taps. Not under timeout: what is done to it is done to the player itself.
guest_playing() {
    local name="$1"
    shift
    "$DUEL_BIN" --headless --duel-join "$code" --relay "$relay" --trace "$@" >"$dir/$name" 2>&1 &
    guest_pid=$!
    duel_track "$guest_pid"
    if ! duel_wait_line "$dir/$name" "input Player2 down" 10; then
        echo "FAIL: the guest never played"; tail -n 5 "$dir/$name"; fail=1
    fi
}

# 1. A whole match, and a rematch each side asks for as the result comes up.
host full --seed 11 --duel-fast --trace --rematches 1
timeout 120 "$DUEL_BIN" --headless --duel-join "$code" --relay "$relay" --seed 12 --duel-fast \
    --trace --rematches 1 >"$dir/guest" 2>"$dir/guest.err"
guest_rc=$?
wait "$host_pid"
host_rc=$?
if [ "$host_rc" != 0 ] || [ "$guest_rc" != 0 ]; then
    echo "FAIL: a whole match: host exited $host_rc, guest $guest_rc"
    tail -n 5 "$dir/full" "$dir/full.err" "$dir/guest" "$dir/guest.err"; fail=1
fi
for side in full guest; do
    if [ "$(grep -c "^duel over: Player[12] wins [0-9]*-[0-9]*; this side played" "$dir/$side")" \
        != 2 ]; then
        echo "FAIL: $side did not say who won both matches"; tail -n 5 "$dir/$side"; fail=1
    fi
    if ! grep -q "duel rematch: match 2" "$dir/$side" ||
        [ "$(grep -c "duel start: seed" "$dir/$side")" != 2 ]; then
        echo "FAIL: $side played no second match"; tail -n 5 "$dir/$side"; fail=1
    fi
    if ! grep -q "input delay [0-9]* frames" "$dir/$side"; then
        echo "FAIL: $side did not say the input delay it played with"; fail=1
    fi
done
if ! diff <(duel_match_trace "$dir/full") <(duel_match_trace "$dir/guest") >"$dir/diff"; then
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
    out=$(timeout 20 "$DUEL_BIN" --headless --duel-join "$1" --relay "$relay" 2>&1)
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
out=$(timeout 20 "$DUEL_BIN" --headless --duel-host --relay ws://127.0.0.1:1 2>&1)
got=$?
if [ "$got" != 1 ] || ! grep -q "cannot reach the duel relay" <<<"$out"; then
    echo "FAIL: a relay that is not there: exited $got"; echo "$out"; fail=1
fi
out=$("$DUEL_BIN" --headless --duel-join 2>&1)
if [ $? != 2 ] || ! grep -q "needs the room's code" <<<"$out"; then
    echo "FAIL: --duel-join without a code"; echo "$out"; fail=1
fi

# 3. The guest is killed, or frozen (a program hung, a phone gone from the network without a
#    word), mid-match, both on the wall clock as people play: the host is told the opponent
#    left and wins.
for how in KILL STOP; do
    host "left-$how" --seed 21 --trace
    guest_playing "killed-$how" --seed 22
    kill "-$how" "$guest_pid"
    wait "$host_pid"
    host_rc=$?
    kill -9 "$guest_pid" 2>/dev/null
    wait "$guest_pid" 2>/dev/null
    if [ "$host_rc" != 0 ] || ! grep -q "over: the opponent left" "$dir/left-$how" ||
        ! grep -q "^duel over: Player1 wins .*(the opponent left); this side played Player1" \
            "$dir/left-$how" || ! grep -q "GameFinishedPopup Open" "$dir/left-$how"; then
        echo "FAIL: the host of a guest sent SIG$how mid-match exited $host_rc"
        tail -n 8 "$dir/left-$how" "$dir/left-$how.err"; fail=1
    fi
done

# 4. The relay goes away mid-match: stopped (a restart), killed, or frozen (a relay host that
#    hangs, or a network cut without a word, which only the silence shows). Both players are
#    told the connection to it was lost and leave (no waiting screen for ever), and a relay
#    started again on the same port takes new duels.
for how in TERM KILL STOP; do
    duel_relay_start "$dir/relay-$how" || { fail=1; continue; }
    relay="$DUEL_RELAY"
    host "cut-host-$how" --seed 31 --trace
    guest_playing "cut-guest-$how" --seed 32
    kill "-$how" "$DUEL_RELAY_PID"
    wait "$host_pid"
    host_rc=$?
    wait "$guest_pid"
    guest_rc=$?
    # A relay gone shows as a closed connection, or as a write that failed, whichever the
    # player met first; a frozen one only by its silence.
    why="connection to the duel relay was lost: the relay"
    [ "$how" = STOP ] && why="connection to the duel relay was lost: the relay stopped answering"
    if [ "$host_rc" != 1 ] || [ "$guest_rc" != 1 ] || ! grep -q "$why" "$dir/cut-host-$how.err" ||
        ! grep -q "$why" "$dir/cut-guest-$how"; then
        echo "FAIL: a relay sent SIG$how mid-match: host exited $host_rc, guest $guest_rc"
        cat "$dir/cut-host-$how.err"; tail -n 3 "$dir/cut-guest-$how"; fail=1
    fi
    port="$DUEL_RELAY_PORT"
    duel_relay_stop KILL
    if [ "$how" = TERM ]; then
        if ! duel_relay_start --port "$port" "$dir/relay-again"; then
            echo "FAIL: the relay did not start again on port $port"; fail=1
        else
            relay="$DUEL_RELAY"
            host again --duel-fast
            [ -n "$code" ] || { echo "FAIL: the relay started again makes no room"; fail=1; }
            kill -9 "$host_pid" 2>/dev/null
            duel_relay_stop TERM
        fi
    fi
done
exit $fail
