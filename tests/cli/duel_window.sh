#!/usr/bin/env bash
# The online duel in a real window (ctest runs under a virtual display), seat 1 played by a
# person's scripted taps on their own screen against a headless bot: a tap at the bottom of
# seat 1's screen is player 2's move on both devices (their screen is the match turned half a
# turn), both sides trace the same match, the screenshot is the match, and closing the window
# mid-match gives the other side the win.
set -u
bin="$1"
fail=0
dir=$(mktemp -d)
pids=()
trap 'kill -9 "${pids[@]}" 2>/dev/null; rm -rf "$dir"' EXIT
if [ -z "${DISPLAY:-}" ]; then
    echo "no DISPLAY: run under xvfb-run (./test does)"; exit 1
fi
"$bin" --serve-duels --port 0 >"$dir/relay" 2>&1 &
pids+=($!)
port=""
for _ in $(seq 1 100); do
    port=$(sed -n 's#.*serving duels .* on ws://127\.0\.0\.1:\([0-9]*\)$#\1#p' "$dir/relay")
    [ -n "$port" ] && break
    sleep 0.1
done
[ -n "$port" ] || { echo "FAIL: no relay"; cat "$dir/relay"; exit 1; }
relay="ws://127.0.0.1:$port"
"$bin" --headless --duel-host --relay "$relay" --seed 5 --trace >"$dir/host" 2>&1 &
host_pid=$!
pids+=("$host_pid")
code=""
for _ in $(seq 1 100); do
    code=$(sed -n 's/.* duel code \([A-Z0-9]*\)$/\1/p' "$dir/host")
    [ -n "$code" ] && break
    sleep 0.1
done
[ -n "$code" ] || { echo "FAIL: no code"; cat "$dir/host"; exit 1; }
# Player 2 (this window) defends first: taps at the bottom of its own screen are pulls away.
SDL_AUDIODRIVER=dummy timeout 60 "$bin" --duel-join "$code" --relay "$relay" --trace \
    --tap 2:540,1500 --tap 3.5:300,1700 --seconds 6 --screenshot "$dir/seat1.png" \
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
match_trace() {
    grep -v -e '^ *[0-9.]* duel ' -e '^duel' "$1"
}
n=$(match_trace "$dir/window" | grep -c .)
if [ "$n" -lt 50 ] || ! diff <(match_trace "$dir/host" | head -n "$n") <(match_trace "$dir/window") \
    >"$dir/diff"; then
    echo "FAIL: the two sides' traces differ ($n lines)"; head -n 10 "$dir/diff"; fail=1
fi
if [ "$host_rc" != 0 ] || ! grep -q "(the opponent left); this side played Player1" "$dir/host"; then
    echo "FAIL: the host did not win when the window left: $host_rc"; tail -n 3 "$dir/host"; fail=1
fi
size=$(stat -c %s "$dir/seat1.png" 2>/dev/null || echo 0)
[ "$size" -gt 20000 ] || { echo "FAIL: screenshot missing or blank ($size bytes)"; fail=1; }
exit $fail
