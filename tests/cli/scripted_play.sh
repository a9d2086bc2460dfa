#!/usr/bin/env bash
# Scripted play from the command line, on the real scenes: what each input flag makes the game
# do, as --trace shows it; a run played again from its own trace traces the same; and bad
# values are usage errors (exit 2) that name the flag.
set -u
bin="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
n=0

# shellcheck source=tests/cli/trace_check.sh
. "$(dirname "$0")/trace_check.sh"

level=(--scene Level --players 2 --seconds 2.6)

check "a two-finger tap in one frame: one press on each half" \
    '^   2\.000 input --touch 2\.00004:0:down:540,1500$' \
    '^   2\.000 input --touch 2\.00004:1:down:540,400$' \
    '^   2\.000 press Canvas/ClickableAreaPlayer1$' \
    '^   2\.000 press Canvas/ClickableAreaPlayer2$' \
    '^   2\.100 input --touch 2\.100042:0:up:540,1500$' \
    -- "${level[@]}" --touch 2:0:down:540,1500 --touch 2:1:down:540,400 \
    --touch 2.1:0:up:540,1500 --touch 2.1:1:up:540,400
check "a tap: down, up one frame later, a click" \
    '^   0\.500 input --touch 0\.50001:0:down:540,1330$' \
    '^   0\.517 input --touch 0\.516677:0:up:540,1330$' \
    '^   0\.517 click Canvas/TapButton$' \
    -- --scene Sample --seconds 0.6 --tap 0.5:540,1330
check "a hold: down at its start, up and the click at its end" \
    '^   0\.500 input --touch 0\.50001:0:down:540,1330$' \
    '^   0\.800 input --touch 0\.800016:0:up:540,1330$' \
    '^   0\.800 click Canvas/TapButton$' \
    -- --scene Sample --seconds 0.9 --hold 0.5:0.8:540,1330
check "a carousel fling: a move every frame, lifted on the last point" \
    '^   2\.000 input --touch 2\.00004:0:down:900,1500$' \
    '^   2\.017 input --touch 2\.016707:0:move:783\.05,1500$' \
    '^   2\.083 input --touch 2\.083375:0:move:316\.38,1500$' \
    '^   2\.100 input --touch 2\.100042:0:move:200,1500$' \
    '^   2\.100 input --touch 2\.100042:0:up:200,1500$' \
    -- --scene HandSelectionScene --seconds 2.2 --drag 2:900,1500:2.1:200,1500
check "a drag on a finger of the script's choosing" \
    '^   1\.000 input --touch 1\.00002:7:down:100,100$' \
    '^   1\.017 input --touch 1\.016687:7:up:100,200$' \
    -- --scene Sample --seconds 1.1 --drag 1:100,100:1.01:100,200:7
check "two held keys in one frame: both players move at once" \
    '^   2\.000 input --key-down 2\.00004:KeyS$' \
    '^   2\.000 input --key-down 2\.00004:Enter$' \
    '^   2\.000 press Canvas/ClickableAreaPlayer1$' \
    '^   2\.000 press Canvas/ClickableAreaPlayer2$' \
    '^   2\.200 input --key-up 2\.200044:KeyS$' \
    -- "${level[@]}" --key-down 2:KeyS --key-down 2:Enter --key-up 2.2:KeyS --key-up 2.2:Enter
check "a key: down, up one frame later" \
    '^   1\.000 input --key-down 1\.00002:Space$' \
    '^   1\.017 input --key-up 1\.016687:Space$' \
    -- --scene Sample --seconds 1.1 --key 1:Space
check "the application paused in a match: the match pauses and stays paused on resume" \
    '^   2\.000 input --app-pause 2\.00004$' \
    '^   2\.000 anim Canvas/Popups/PausePopup2Players Open$' \
    '^   2\.500 input --app-resume 2\.50005$' \
    '!^   2\.[5-9][0-9]{2} anim Canvas/Popups/PausePopup2Players Clos' \
    -- "${level[@]}" --app-pause 2 --app-resume 2.5
check "uneven frames repeat: 0.01, 0.025, 0.01, 0.025 ..." \
    '^   0\.035 input --touch 0\.035:0:down:540,1330$' \
    '^   0\.070 input --touch 0\.07:0:up:540,1330$' \
    -- --scene Sample --seconds 0.1 --step 0.01,0.025 --touch 0.03:0:down:540,1330 \
    --touch 0.05:0:up:540,1330
check "a 30 Hz step" \
    '^   0\.133 input --touch 0\.133332:0:down:540,1330$' \
    -- --scene Sample --seconds 0.2 --step 1/30 --tap 0.1:540,1330

# A person's fling on player 1's carousel (350 units in 0.12 s) moves it on: PICK then takes
# another hand than the first.
pick() {
    "$bin" --headless --trace --data-dir "$work/fling$1" --scene HandSelectionScene --seconds 3.3 \
        "${@:2}" --tap 3.1:540,1790 2>&1 | grep -o 'ScrollRectPlayer1/ScrollObjectHolder/HandSelectionItem[0-9]*/SelectElementButton'
}
still=$(pick 1)
flung=$(pick 2 --drag 1.5:800,1420:1.62:450,1430)
if [ -z "$still" ] || [ -z "$flung" ] || [ "$still" = "$flung" ]; then
    echo "FAIL: the fling did not move the carousel: picked '$still' without it, '$flung' with it"; fail=1
fi

# The date the game believes: a reward taken on the 28th of February makes the 1st of March
# the second day of the week; the same date again has nothing new.
out=$("$bin" --headless --trace --data-dir "$work/days" --seconds 9 --today 2027-02-28 \
    --key 7:KeyC 2>&1)
grep -q 'DailyReward ArriveDay1$' <<<"$out" || { echo "FAIL: --today: no first day"; fail=1; }
grep -q 'DailyReward DailyRewardDeparting$' <<<"$out" || { echo "FAIL: --today: not taken"; fail=1; }
grep -q '^s VremeQuit 2027-02-28%2012:00:0' "$work/days/settings.txt" ||
    { echo "FAIL: --today: the stamp is not the given day"; cat "$work/days/settings.txt"; fail=1; }
out=$("$bin" --headless --trace --data-dir "$work/days" --seconds 5 --today 2027-03-01 2>&1)
grep -q 'DailyReward ArriveDay2$' <<<"$out" || { echo "FAIL: --today: the next day is not day 2"; fail=1; }

# The sound as the speaker gets it: 48 kHz 16-bit stereo, exactly the samples of each frame's
# step, quiet until the menu music's cue and loud after it.
u32() { od -An -t u4 -j "$2" -N 4 "$1" | tr -d ' '; }
# The largest sample (absolute) from second $2 to second $3.
peak() {
    od -An -v -t d2 -j $((44 + $2 * 192000)) -N $((($3 - $2) * 192000)) "$1" |
        tr -s ' ' '\n' | awk 'NF { v = $1 < 0 ? -$1 : $1; if (v > m) m = v } END { print m + 0 }'
}
out=$("$bin" --headless --trace --data-dir "$work/sound" --seconds 5 --record-audio "$work/menu.wav" 2>&1)
cue=$(grep -m1 ' cue menuMusic$' <<<"$out" | awk '{ print $1 }')
if [ "$(head -c 4 "$work/menu.wav")" != RIFF ] || [ "$(u32 "$work/menu.wav" 24)" != 48000 ] ||
    [ "$(u32 "$work/menu.wav" 40)" != $((5 * 48000 * 4)) ]; then
    echo "FAIL: --record-audio: not 5 s of 48 kHz 16-bit stereo"; od -An -t x1 -N 44 "$work/menu.wav"; fail=1
elif [ -z "$cue" ] || [ "${cue%%.*}" -lt 1 ] || [ "${cue%%.*}" -gt 3 ]; then
    echo "FAIL: --record-audio: the menu music's cue came at '$cue'"; fail=1
elif [ "$(peak "$work/menu.wav" 0 "${cue%%.*}")" != 0 ] ||
    [ "$(peak "$work/menu.wav" $((${cue%%.*} + 1)) 5)" -lt 1000 ]; then
    echo "FAIL: --record-audio: not quiet before the music ($cue s) and loud after"; fail=1
fi
"$bin" --headless --data-dir "$work/sound" --scene Sample --seconds 0.35 --step 0.01,0.025 \
    --record-audio "$work/steps.wav" >/dev/null 2>&1
[ "$(u32 "$work/steps.wav" 40)" = $((16800 * 4)) ] ||
    { echo "FAIL: --record-audio: uneven steps did not mix exactly 0.35 s"; fail=1; }

# A run played again from its own trace gives the same trace, line for line.
"$bin" --headless --trace --data-dir "$work/replay1" --scene HandSelectionScene --seconds 4 \
    --drag 1:900,1500:1.1:200,1500 --tap 2:540,1700 --hold 2.2:2.5:270,1780 \
    --key-down 2.6:KeyD --key-up 2.8:KeyD --key 3:Escape --app-pause 3.2 --app-resume 3.3 \
    >"$work/first.txt" 2>&1
"$bin" --headless --trace --data-dir "$work/replay2" --scene HandSelectionScene --seconds 4 \
    --input "$work/first.txt" >"$work/again.txt" 2>&1
if ! grep -q ' input ' "$work/first.txt"; then
    echo "FAIL: the first run traced no input"; fail=1
elif ! diff "$work/first.txt" "$work/again.txt" >"$work/diff.txt"; then
    echo "FAIL: the replayed run traced otherwise:"; head -20 "$work/diff.txt"; fail=1
fi
# The traced input lines alone, as an --input file without the times in front, do the same.
sed -n 's/^ *[0-9.]* input //p' "$work/first.txt" >"$work/script.txt"
"$bin" --headless --trace --data-dir "$work/replay3" --scene HandSelectionScene --seconds 4 \
    --input "$work/script.txt" >"$work/third.txt" 2>&1
diff -q "$work/first.txt" "$work/third.txt" >/dev/null ||
    { echo "FAIL: the input lines alone replayed otherwise"; fail=1; }

# Bad values: exit 2, a message that names the flag, nothing echoed raw.
refuse() {
    local says="$1"
    shift
    local err
    err=$("$bin" --headless --seconds 1 --data-dir "$work/refused" "$@" 2>&1 >/dev/null)
    local code=$?
    if [ "$code" != 2 ] || ! grep -qF -- "$says" <<<"$err"; then
        echo "FAIL: $* exited $code, wanted 2 and '$says'"; echo "$err" | head -3; fail=1
    fi
}
refuse "--touch needs T:ID:down|move|up:X,Y" --touch 1:0:press:5,5
refuse "finger 0 lifts while it is not down" --touch 1:0:up:5,5
refuse "--drag needs" --drag 2:0,0:1:5,5
refuse "--hold needs" --hold 1:540
refuse "'Spce' is not a key code" --key-down 1:Spce
refuse "--key-up needs" --key-up x:KeyA
refuse "--step needs a frame step" --step 0
refuse "--today needs a date" --today 2027-02-30
refuse "--app-resume at 1: the application is not paused" --app-resume 1
refuse "--input '$work/none.txt'" --input "$work/none.txt"
refuse "--record-audio needs a file name" --record-audio ""
exit $fail
