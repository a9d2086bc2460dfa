#!/usr/bin/env bash
# The online duel in a real window (ctest runs under a virtual display), seat 1 played by a
# person's scripted taps on their own screen against a headless bot: a tap at the bottom of
# seat 1's screen is player 2's move on both devices (their screen is the match turned half a
# turn), both sides trace the same match, the screenshot is the match, and closing the window
# mid-match gives the other side the win. A relay that goes away mid-match leaves neither the
# window nor the bot waiting: both say the connection was lost, the window shows it, and both
# leave.
set -u
DUEL_BIN="$1"
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=tools/duel_relay.sh
. "$here/../../tools/duel_relay.sh"
fail=0
dir=$(mktemp -d)
trap 'duel_cleanup; rm -rf "$dir"' EXIT
if [ -z "${DISPLAY:-}" ]; then
    echo "no DISPLAY: run under xvfb-run (./test does)"; exit 1
fi
duel_relay_start "$dir/relay" || { echo "FAIL: no relay"; exit 1; }
"$DUEL_BIN" --headless --duel-host --relay "$DUEL_RELAY" --seed 5 --trace >"$dir/host" 2>&1 &
host_pid=$!
duel_track "$host_pid"
duel_wait_code "$dir/host" || { echo "FAIL: no code"; exit 1; }
# Player 2 (this window) defends first: taps at the bottom of its own screen are pulls away.
SDL_AUDIODRIVER=dummy timeout 60 "$DUEL_BIN" --duel-join "$DUEL_CODE" --relay "$DUEL_RELAY" \
    --trace --tap 2:540,1500 --tap 3.5:300,1700 --seconds 6 --screenshot "$dir/seat1.png" \
    >"$dir/window" 2>&1
rc=$?
wait "$host_pid"
host_rc=$?
[ "$rc" = 0 ] || { echo "FAIL: the window's side exited $rc"; tail -n 5 "$dir/window"; fail=1; }
# The window's taps, as both devices applied them: player 2's half, turned (y 1500 -> 420).
for side in host window; do
    if ! grep -q "input Player2 down 540,420" "$dir/$side"; then
        echo "FAIL: $side did not apply the window's tap as player 2's"; fail=1
    fi
done
# The window left at 6 s and the host's trace goes on with the forfeit: what both played
# until then is the same, line for line.
n=$(duel_match_trace "$dir/window" | grep -c .)
if [ "$n" -lt 50 ] ||
    ! diff <(duel_match_trace "$dir/host" | head -n "$n") <(duel_match_trace "$dir/window") \
        >"$dir/diff"; then
    echo "FAIL: the two sides' traces differ ($n lines)"; head -n 10 "$dir/diff"; fail=1
fi
if [ "$host_rc" != 0 ] || ! grep -q "(the opponent left); this side played Player1" "$dir/host"; then
    echo "FAIL: the host did not win when the window left: $host_rc"; tail -n 3 "$dir/host"; fail=1
fi
size=$(stat -c %s "$dir/seat1.png" 2>/dev/null || echo 0)
[ "$size" -gt 20000 ] || { echo "FAIL: screenshot missing or blank ($size bytes)"; fail=1; }

# The relay killed mid-match: the window says so (its screenshot, taken when the duel ends, is
# of that) and closes by itself; the bot at the other end leaves too.
"$DUEL_BIN" --headless --duel-host --relay "$DUEL_RELAY" --seed 6 --trace >"$dir/host2" 2>&1 &
host_pid=$!
duel_track "$host_pid"
duel_wait_code "$dir/host2" || { echo "FAIL: no code"; exit 1; }
SDL_AUDIODRIVER=dummy timeout 60 "$DUEL_BIN" --duel-join "$DUEL_CODE" --relay "$DUEL_RELAY" \
    --trace --tap 2:540,1500 --screenshot "$dir/lost.png" >"$dir/window2" 2>&1 &
window_pid=$!
duel_track "$window_pid"
if ! duel_wait_line "$dir/window2" "input Player2 down" 20; then
    echo "FAIL: the window never played"; tail -n 5 "$dir/window2"; fail=1
fi
duel_relay_stop KILL
wait "$window_pid"
rc=$?
wait "$host_pid"
host_rc=$?
if [ "$rc" != 1 ] ||
    ! grep -q "^duel over: the connection to the duel relay was lost" "$dir/window2"; then
    echo "FAIL: the window of a duel whose relay went away exited $rc"
    tail -n 3 "$dir/window2"; fail=1
fi
if [ "$host_rc" != 1 ] || ! grep -q "connection to the duel relay was lost" "$dir/host2"; then
    echo "FAIL: the bot of a duel whose relay went away exited $host_rc"
    tail -n 3 "$dir/host2"; fail=1
fi
size=$(stat -c %s "$dir/lost.png" 2>/dev/null || echo 0)
[ "$size" -gt 20000 ] || { echo "FAIL: no screenshot of the lost connection ($size bytes)"; fail=1; }
[ -z "${DUEL_SHOTS:-}" ] || cp "$dir/seat1.png" "$dir/lost.png" "$DUEL_SHOTS/"
exit $fail
