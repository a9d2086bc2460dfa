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
exit $fail
