#!/usr/bin/env bash
# `flinch --headless --bots N`: the summary's shape, the same figures for the same seed, and
# usage with exit 2 for a bad match count or without --headless; `--reaction LO-HI` and
# `--difficulty NAME` show in the header, a fixed level plays every match, and bad values are
# refused the same way.
set -u
bin="$1"
fail=0
run() {
    out=$("$bin" "$@" 2>/dev/null)
    code=$?
}
# Prints the lines of the summary that do not depend on the machine's speed.
figures() {
    grep -v '^speed:' <<<"$out"
}

run --headless --bots 3 --seed 4
if [ "$code" != 0 ]; then
    echo "FAIL: --bots 3 exited $code"; echo "$out"; fail=1
fi
shape=(
    '^bots: 3 matches against the computer, seeds 4 to 6, step 1/60 s$'
    '^computer EASY: '
    '^computer NORMAL: '
    '^computer HARD: '
    '^average match length: [0-9]+\.[0-9] s of game time$'
    '^speed: [0-9]+\.[0-9] s of game time in [0-9]+\.[0-9]+ s of real time: [0-9]+x real time$'
)
for pattern in "${shape[@]}"; do
    if ! grep -Eq -- "$pattern" <<<"$out"; then
        echo "FAIL: --bots 3 printed no line like '$pattern'"; echo "$out"; fail=1
    fi
done
# Every level's line: "no matches", or counts that add up.
while read -r line; do
    if [[ "$line" =~ ^computer\ (EASY|NORMAL|HARD):\ ([0-9]+)\ match(es)?,\ bot\ won\ ([0-9]+)\ \([0-9.]+%\),\ computer\ won\ ([0-9]+)\ \([0-9.]+%\)$ ]]; then
        if [ $((BASH_REMATCH[4] + BASH_REMATCH[5])) != "${BASH_REMATCH[2]}" ]; then
            echo "FAIL: wins do not add up: $line"; fail=1
        fi
        total=$((${total:-0} + BASH_REMATCH[2]))
    elif [[ ! "$line" =~ ^computer\ (EASY|NORMAL|HARD):\ no\ matches$ ]]; then
        echo "FAIL: malformed level line: $line"; fail=1
    fi
done < <(grep -E '^computer (EASY|NORMAL|HARD)' <<<"$out")
if [ "${total:-0}" != 3 ]; then
    echo "FAIL: the level lines count ${total:-0} matches, not 3"; echo "$out"; fail=1
fi
first=$(figures)
run --headless --bots 3 --seed 4
if [ "$(figures)" != "$first" ]; then
    echo "FAIL: the same seed gave other figures"; echo "$first"; echo "$out"; fail=1
fi

for bad in 0 -1 x 1.5 100001 "" 3x; do
    err=$("$bin" --headless --bots "$bad" 2>&1 >/dev/null)
    code=$?
    if [ "$code" != 2 ] || ! grep -q "usage:" <<<"$err"; then
        echo "FAIL: --bots '$bad' exited $code, wanted usage and 2"; echo "$err"; fail=1
    fi
done
run --headless --bots 2 --seed 4 --reaction 0.2-0.35 --difficulty hard
if [ "$code" != 0 ] ||
    ! grep -q '^bots: 2 matches against the computer, seeds 4 to 5, step 1/60 s, reaction 0.200-0.350 s, computer HARD$' <<<"$out" ||
    ! grep -Eq '^computer HARD: 2 matches, ' <<<"$out" ||
    ! grep -q '^computer EASY: no matches$' <<<"$out"; then
    echo "FAIL: --reaction/--difficulty not in the figures (exit $code)"; echo "$out"; fail=1
fi
for bad in "--reaction 0.3" "--reaction 0.35-0.2" "--reaction -0.1-0.2" "--reaction 0.2-3" \
    "--reaction x-y" "--difficulty impossible" "--difficulty ''"; do
    # shellcheck disable=SC2086
    err=$(eval "\"\$bin\" --headless --bots 2 $bad" 2>&1 >/dev/null)
    code=$?
    if [ "$code" != 2 ] || ! grep -q "usage:" <<<"$err"; then
        echo "FAIL: --bots 2 $bad exited $code, wanted usage and 2"; echo "$err"; fail=1
    fi
done
err=$("$bin" --headless --reaction 0.2-0.3 --seconds 0.1 2>&1 >/dev/null)
code=$?
if [ "$code" != 2 ] || ! grep -q -- "--reaction needs --bots" <<<"$err"; then
    echo "FAIL: --reaction without --bots exited $code, wanted 2"; echo "$err"; fail=1
fi
err=$("$bin" --bots 2 2>&1 >/dev/null)
code=$?
if [ "$code" != 2 ] || ! grep -q -- "--bots needs --headless" <<<"$err"; then
    echo "FAIL: --bots without --headless exited $code, wanted 2"; echo "$err"; fail=1
fi
exit $fail
