#!/usr/bin/env bash
# What the game does with its files when something is wrong with them: a planted link is never
# written through, a FIFO never hangs the start, a second copy on the same folder saves
# nothing, a headless run whose saves all failed says so and exits 1, and a run that ends
# after its first frame writes nothing.
set -u
bin="$1"
work=$(mktemp -d)
trap 'kill $first 2>/dev/null; rm -rf "$work"' EXIT
first=
fail=0
# expect CODE PATTERN ARGS...: runs the game (never more than 60 s) and checks both.
expect() {
    local want="$1" pattern="$2"
    shift 2
    out=$(timeout 60 "$bin" "$@" 2>&1)
    got=$?
    if [ "$got" != "$want" ]; then
        echo "FAIL: $* exited $got, wanted $want"; echo "$out"; fail=1
    elif [ -n "$pattern" ] && ! grep -q -- "$pattern" <<<"$out"; then
        echo "FAIL: $* did not print '$pattern'"; echo "$out"; fail=1
    fi
}
same() {
    if [ "$(cat "$1")" != "$2" ]; then
        echo "FAIL: $1 was written through: $(cat "$1")"; fail=1
    fi
}

# A link at the screenshot's old temp name, or at its name, is never written through; a FIFO
# at its name is left alone.
echo precious >"$work/victim"
ln -s "$work/victim" "$work/shot.png.tmp"
expect 0 "" --headless --seconds 0.5 --screenshot "$work/shot.png" --data-dir "$work/d1"
same "$work/victim" precious
if [ ! -f "$work/shot.png" ] || [ -L "$work/shot.png" ]; then
    echo "FAIL: no screenshot"
    fail=1
fi
ln -s "$work/victim" "$work/link.png"
expect 0 "" --headless --seconds 0.5 --screenshot "$work/link.png" --data-dir "$work/d2"
same "$work/victim" precious
if [ ! -f "$work/link.png" ] || [ -L "$work/link.png" ]; then
    echo "FAIL: the link stayed"
    fail=1
fi
mkfifo "$work/fifo.png"
expect 1 "is a device, FIFO or socket (or something this user cannot look at), not a regular" \
    --headless --seconds 0.5 --screenshot "$work/fifo.png" --data-dir "$work/d2"
[ -p "$work/fifo.png" ] || { echo "FAIL: the FIFO was replaced"; fail=1; }

# A FIFO as the settings file or as a scene file: the game starts and says what is wrong.
mkdir "$work/fifo" "$work/scenes"
mkfifo "$work/fifo/settings.txt" "$work/scenes/Fifo.json"
expect 1 "settings.txt could not be read (it is not a regular file), so it is left as it is" \
    --headless --seconds 0.5 --data-dir "$work/fifo"
[ -p "$work/fifo/settings.txt" ] || { echo "FAIL: the FIFO was replaced"; fail=1; }
FLINCH_SCENES="$work/scenes" expect 1 "scene 'Fifo' not found" \
    --headless --scene Fifo --seconds 0.5 --data-dir "$work/d3"

# Saves that cannot reach the disk: the run says so, names the fix and exits 1.
echo x >"$work/file"
expect 1 "none of this run's [0-9]* saves reached the disk" \
    --headless --seconds 0.5 --data-dir "$work/file/flinch"
grep -q "it must be a folder this user can write to" <<<"$out" || {
    echo "FAIL: no fix named"; echo "$out"; fail=1; }

# Two copies on one folder: the first saves, the second says so and saves nothing.
"$bin" --headless --seconds 36000 --data-dir "$work/shared" >"$work/first.txt" 2>&1 &
first=$!
# The first copy has saved once its start count is in the file (a loaded machine takes a
# while); what tells the copies apart is that count: the first writes 1, a second that saved
# would write 2.
for _ in $(seq 300); do
    grep -qsx "i appStartedNumber 1" "$work/shared/settings.txt" && break
    sleep 0.1
done
expect 1 "another copy of the game is running on $work/shared" \
    --headless --seconds 0.5 --data-dir "$work/shared"
grep -qx "i appStartedNumber 1" "$work/shared/settings.txt" || {
    echo "FAIL: the second copy wrote the first one's settings: $(cat "$work/shared/settings.txt")"
    fail=1
}
kill "$first"
wait "$first" 2>/dev/null
expect 0 "" --headless --seconds 0.5 --data-dir "$work/shared"
# Start-up timing saves nothing, as its help says: a new folder is never made (a first start
# would save its defaults), and a played one keeps its bytes.
expect 0 "" --headless --exit-after-first-frame --seconds 30 --data-dir "$work/timing"
[ ! -e "$work/timing" ] || { echo "FAIL: --exit-after-first-frame wrote $(ls -A "$work/timing")"; fail=1; }
expect 0 "" --headless --seconds 1 --today 2026-03-01 --data-dir "$work/played"
snapshot=$(cd "$work/played" && ls -A && md5sum settings*)
expect 0 "" --headless --exit-after-first-frame --today 2026-03-09 --data-dir "$work/played"
[ "$(cd "$work/played" && ls -A && md5sum settings*)" = "$snapshot" ] ||
    { echo "FAIL: --exit-after-first-frame changed the saved settings"; fail=1; }
exit $fail
