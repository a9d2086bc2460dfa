#!/usr/bin/env bash
# `flinch --headless --bots N`: the summary's shape, the same figures for the same seed, and
# usage with exit 2 for a bad match count or without --headless.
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
    '^computer difficulty 0: '
    '^computer difficulty 1: '
    '^computer difficulty 2: '
    '^average match length: [0-9]+\.[0-9] s of game time$'
    '^speed: [0-9]+\.[0-9] s of game time in [0-9]+\.[0-9]+ s of real time: [0-9]+x real time$'
)
for pattern in "${shape[@]}"; do
    if ! grep -Eq -- "$pattern" <<<"$out"; then
        echo "FAIL: --bots 3 printed no line like '$pattern'"; echo "$out"; fail=1
    fi
done
# Every difficulty line: "no matches", or counts that add up.
while read -r line; do
    if [[ "$line" =~ ^computer\ difficulty\ [0-2]:\ ([0-9]+)\ match(es)?,\ bot\ won\ ([0-9]+)\ \([0-9.]+%\),\ computer\ won\ ([0-9]+)\ \([0-9.]+%\)$ ]]; then
        if [ $((BASH_REMATCH[3] + BASH_REMATCH[4])) != "${BASH_REMATCH[1]}" ]; then
            echo "FAIL: wins do not add up: $line"; fail=1
        fi
        total=$((${total:-0} + BASH_REMATCH[1]))
    elif [[ ! "$line" =~ ^computer\ difficulty\ [0-2]:\ no\ matches$ ]]; then
        echo "FAIL: malformed difficulty line: $line"; fail=1
    fi
done < <(grep '^computer difficulty' <<<"$out")
if [ "${total:-0}" != 3 ]; then
    echo "FAIL: the difficulty lines count ${total:-0} matches, not 3"; echo "$out"; fail=1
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
err=$("$bin" --bots 2 2>&1 >/dev/null)
code=$?
if [ "$code" != 2 ] || ! grep -q -- "--bots needs --headless" <<<"$err"; then
    echo "FAIL: --bots without --headless exited $code, wanted 2"; echo "$err"; fail=1
fi
exit $fail
