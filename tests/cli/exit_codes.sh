#!/usr/bin/env bash
# The binary's contract with scripts: a headless run exits 0, a bad flag gets the usage and 2,
# a scene that does not exist exits 1 with the reason.
set -u
bin="$1"
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
fail=0
expect() {
    local want="$1" pattern="$2"
    shift 2
    out=$("$bin" "$@" --data-dir "$data" 2>&1)
    got=$?
    if [ "$got" != "$want" ]; then
        echo "FAIL: $* exited $got, wanted $want"; echo "$out"; fail=1
    elif [ -n "$pattern" ] && ! grep -q -- "$pattern" <<<"$out"; then
        echo "FAIL: $* did not print '$pattern'"; echo "$out"; fail=1
    fi
}
expect 0 "" --headless --seconds 0.5
expect 0 "scene Sample" --headless --scene Sample --seconds 0.2 --seed 7 --trace
# Start-up timing stops right after the first frame, long before the 30 s asked for.
expect 0 "" --headless --exit-after-first-frame --seconds 30
expect 2 "usage:" --headless --frobnicate
expect 1 "scene 'NoSuchScene' not found" --headless --scene NoSuchScene --seconds 1
# Numbers that pass as numbers but would run forever or name nothing, and unknown keys.
expect 2 "--seconds needs a number of seconds from 0 to 86400" --headless --seconds 1e39
expect 2 "--hands needs two hand indices from 0 to 11" --headless --scene Level --hands 0,99 --seconds 1
expect 2 "'Nope' is not a key code" --headless --key 1:Nope --seconds 1
# Control bytes from the command line come back escaped, never raw to the terminal.
out=$("$bin" --headless $'--\e]0;title\a' 2>&1)
if [ $? != 2 ] || grep -q $'\e' <<<"$out" || ! grep -qF -- '--\x1B]0;title\x07' <<<"$out"; then
    echo "FAIL: a control byte in an unknown option was echoed raw"; echo "$out" | od -c | head; fail=1
fi

# Scenes that parse but do not build, in a copy of the real ones: the first scene of the run
# is an error at once, naming the file and the place; a later one keeps the scene it had and
# the headless run's exit says so.
scenes=$(mktemp -d)
trap 'rm -rf "$data" "$scenes"' EXIT
here=$(cd "$(dirname "$0")" && pwd)
cp -r "$here/../../scenes/." "$scenes"
sed -i 's#"target": "Canvas/MatchMenu/PauseButton"#"target": "Canvas/MatchMenu/NoSuchButton"#' "$scenes/Level.json"
sed -i 's#"progressBar": "Canvas/Bar/Fill"#"progressBar": "Canvas/Bar/NoSuchFill"#' "$scenes/Splash.json"
FLINCH_SCENES="$scenes" expect 1 "cannot start in scene 'Level': .*Level.json': object 'Canvas'.*NoSuchButton" \
    --headless --scene Level --seconds 2
FLINCH_SCENES="$scenes" expect 1 "did not build during the run: .*Splash.json'.*NoSuchFill" \
    --headless --seconds 3
exit $fail
