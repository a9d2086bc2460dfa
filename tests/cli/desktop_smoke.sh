#!/usr/bin/env bash
# The desktop build in a real window (ctest runs under a virtual display): it opens, draws the
# sample scene, takes a scripted tap on the button and saves a screenshot that is not blank;
# then the game as a player starts it: title, loading scene, splash and the main menu, where a
# fresh player's first daily reward is waiting.
set -u
bin="$1"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
if [ -z "${DISPLAY:-}" ]; then
    echo "no DISPLAY: run under xvfb-run (./test does)"; exit 1
fi
SDL_AUDIODRIVER=dummy "$bin" --scene Sample --seconds 1 --tap 0.5:540,1330 \
    --screenshot "$out/shot.png" --trace --data-dir "$out/data" >"$out/trace.txt" 2>&1
rc=$?
fail=0
[ "$rc" = 0 ] || { echo "FAIL: exited $rc"; fail=1; }
grep -q "click Canvas/TapButton" "$out/trace.txt" || { echo "FAIL: the tap did not click the button"; fail=1; }
grep -q "anim Canvas/TapButton Pop" "$out/trace.txt" || { echo "FAIL: the button's animation did not play"; fail=1; }
size=$(stat -c %s "$out/shot.png" 2>/dev/null || echo 0)
# A blank frame of one colour compresses to a few kilobytes; the sample scene is far larger.
[ "$size" -gt 20000 ] || { echo "FAIL: screenshot missing or blank ($size bytes)"; fail=1; }
[ "$fail" = 0 ] || cat "$out/trace.txt"

SDL_AUDIODRIVER=dummy "$bin" --seconds 8 --screenshot "$out/menu.png" --trace \
    --data-dir "$out/game" >"$out/game.txt" 2>&1
rc=$?
[ "$rc" = 0 ] || { echo "FAIL: the game run exited $rc"; fail=1; }
scenes=$(grep -o " scene [A-Za-z]*" "$out/game.txt" | tr -d '\n')
[ "$scenes" = " scene Intro scene Loading scene Splash scene MainScene" ] ||
    { echo "FAIL: the opening scenes ran as:$scenes"; fail=1; }
grep -q "anim Canvas/PopUps/DailyReward ArriveDay1" "$out/game.txt" ||
    { echo "FAIL: the first day's reward did not open"; fail=1; }
size=$(stat -c %s "$out/menu.png" 2>/dev/null || echo 0)
[ "$size" -gt 20000 ] || { echo "FAIL: menu screenshot missing or blank ($size bytes)"; fail=1; }
[ "$fail" = 0 ] || cat "$out/game.txt"
exit $fail
