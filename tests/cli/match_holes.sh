#!/usr/bin/env bash
# The holes players found in the match, played from the command line on the real scenes as
# they were found, and what --trace must show now.
set -u
bin="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
n=0

# shellcheck source=tests/cli/trace_check.sh
. "$(dirname "$0")/trace_check.sh"
check_flags=(--scene Level --players 2)

hand2='Canvas/HandsHolder/Player2/AnimationHolder'

check "a Trap during a pull-away chains the hand, and the slap lands" \
    "^   1\.100 anim $hand2 PlayerTrapped\$" \
    "^   1\.900 anim $hand2 PlayerTrapped\$" \
    "!^   1\.900 anim $hand2 PlayerRetreat\$" \
    '!^   1\.900 cue dodge$' \
    '^   2\.200 cue slap$' \
    '!cue changeSides' \
    -- --seconds 3.5 --tap 1:540,420 --key 1.1:KeyW --tap 1.9:540,420 --tap 2:540,1500

slaps=()
for i in 0 1 2 3 4 5 6 7 8 9; do
    slaps+=(--tap "$((1 + i)):540,1500")
done
check "after ten slaps the match is decided: power-up keys change nothing" \
    '^  10\.950 anim Canvas/Popups/GameFinishedPopup/AnimationHolder Player1Win$' \
    '!cue minusPoint' \
    '!cue shieldActivate' \
    '!cue doubleSlapActivate' \
    -- --seconds 13 "${slaps[@]}" --key 12:KeyO --key 12.2:KeyL --key 12.4:KeyQ

check "after Restart nothing resumes the match behind the curtain" \
    '^   1\.517 click Canvas/Popups/PausePopup2Players/AnimationHolder/RestartButton$' \
    '!cue hidePopup' \
    '!cue slap' \
    '^   3\.033 scene Level$' \
    -- --seconds 3.5 --key 1:KeyP --key 1.5:KeyT --key 1.6:KeyP --key 2.5:Space

check "the application pausing during a slap pauses the match once the slap is over" \
    '^   1\.200 cue slap$' \
    '^   1\.950 cue showPopup$' \
    '^   1\.967 anim Canvas/Popups/PausePopup2Players Open$' \
    -- --seconds 3 --tap 1:540,1500 --app-pause 1.05 --app-resume 1.5

if [ "$fail" = 0 ]; then
    echo "match holes: $n runs as they should"
fi
exit "$fail"
