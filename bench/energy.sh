#!/usr/bin/env bash
# What the desktop game costs the machine while it runs: CPU seconds per wall second (user +
# system of all its threads, from /proc/PID/stat) and frames presented per second, each over
# a stretch of wall time in a real window, next to bare_window presenting cleared frames at
# the rate the game draws at. Run by bench/run under its virtual display; prints ROW lines.
#   bench/energy.sh [--bin DIR] [--data DIR] [--seconds S]
# Rows: the idle main menu, a two-player match played by script, the pause pop-up over a
# match, the hand selection standing still, and the match minimised. Minimising needs a window
# manager (a bare X server has none to carry out the request): openbox is started on the
# display for that row only and xdotool asks it; without them the window is unmapped (hidden)
# instead, and the row says so.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
bin=build/bench
data=""
seconds=10
while [ $# -gt 0 ]; do
    case "$1" in
    --bin) bin="${2:?}"; shift ;;
    --data) data="${2:?}"; shift ;;
    --seconds) seconds="${2:?}"; shift ;;
    *) echo "energy.sh: unknown option $1" >&2; exit 2 ;;
    esac
    shift
done
if [ -z "${DISPLAY:-}" ]; then
    echo "energy.sh: no DISPLAY (bench/run runs this under xvfb-run)" >&2
    exit 1
fi
own_data=""
if [ -z "$data" ]; then
    data=$(mktemp -d)
    own_data="$data"
fi
wm=""
# shellcheck disable=SC2317 # run by the trap
cleanup() {
    [ -n "$wm" ] && kill "$wm" 2>/dev/null
    [ -n "$own_data" ] && rm -rf "$own_data"
}
trap cleanup EXIT
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
game="$bin/app/flinch"
frames="$(cd "$bin/bench" && pwd)/libpresent_counter.so"
probe=("$bin/bench/energy_probe" --warmup 5 --seconds "$seconds" --frames "$frames")
status=0
declare -A cores fps

# measure NAME [--then CMD] -- PROGRAM ARGS...: sets cores[NAME] and fps[NAME].
measure() {
    local name="$1"
    shift
    local extra=()
    if [ "$1" = --then ]; then
        extra=(--then "$2")
        shift 2
    fi
    shift # --
    local out
    if ! out=$("${probe[@]}" "${extra[@]}" -- "$@"); then
        echo "energy.sh: the $name run could not be measured" >&2
        status=1
        return 1
    fi
    echo "$name: $out" >&2
    cores[$name]=$(sed -n 's/.*cores=\([0-9.]*\).*/\1/p' <<<"$out")
    fps[$name]=$(sed -n 's/.*fps=\([-0-9.]*\).*/\1/p' <<<"$out")
}

# A player who has taken today's reward: the main menu with no pop-up over it.
"$game" --headless --seconds 6 --key 5:KeyC --data-dir "$data/menu" >/dev/null 2>&1
# Both players tapping their halves at a person's pace (slaps, pull-aways, some held).
script="$data/taps.txt"
awk -v seed=7 'BEGIN {
    srand(seed); t = 2
    while (t < 120) {
        y = rand() < 0.5 ? 1300 + int(rand() * 400) : 250 + int(rand() * 400)
        x = 300 + int(rand() * 480)
        if (rand() < 0.25) {
            printf "--hold %.2f:%.2f:%d,%d\n", t, t + 0.2 + rand() * 0.4, x, y; t += 0.6
        } else {
            printf "--tap %.2f:%d,%d\n", t, x, y
        }
        t += 0.5 + rand() * 0.9
    }
}' >"$script"
match=(--scene Level --players 2 --hands "0,1")

measure bare -- "$bin/bench/bare_window" --present-for 600
# For the log: the same bare window with its frame kept in a render target and copied to the
# window, what the game would pay a frame where the back buffer does not keep the picture.
measure bare_texture -- "$bin/bench/bare_window" --present-for 600 --through-texture
measure menu -- "$game" --data-dir "$data/menu"
measure match -- "$game" "${match[@]}" --input "$script" --data-dir "$data/match"
measure pause -- "$game" "${match[@]}" --key 3:Escape --data-dir "$data/pause"
measure still -- "$game" --scene HandSelectionScene --data-dir "$data/still"

how="minimised"
action="iconify"
if command -v openbox >/dev/null && command -v xdotool >/dev/null; then
    openbox >/dev/null 2>&1 &
    wm=$!
    sleep 1
elif command -v xdotool >/dev/null; then
    how="hidden (unmapped: no window manager to minimise it)"
    action="unmap"
else
    how="not measured: xdotool is missing"
    action=""
fi
if [ -n "$action" ]; then
    # The game's window, minimised (or unmapped) once the match is on the screen; then the
    # window manager must say it is iconic (or X that it is unmapped), else nothing is measured.
    cat >"$data/minimise.sh" <<'SH'
w=$(timeout 10 xdotool search --sync --onlyvisible --pid "$FLINCH_PID" | head -1)
[ -n "$w" ] || { echo "no window of process $FLINCH_PID" >&2; exit 1; }
if [ "$1" = iconify ]; then
    timeout 10 xdotool windowminimize --sync "$w" || exit 1
    xprop -id "$w" WM_STATE | grep -q Iconic || { echo "the window is not iconic" >&2; exit 1; }
else
    timeout 10 xdotool windowunmap --sync "$w" || exit 1
fi
SH
    measure minimised --then "sh '$data/minimise.sh' $action" -- "$game" "${match[@]}" \
        --input "$script" --data-dir "$data/minimised"
fi
if [ -n "$wm" ]; then
    kill "$wm" 2>/dev/null
    wm=""
fi

two() { awk -v c="$1" 'BEGIN {printf "%.2f", c}'; }
at_most() { awk -v a="$1" -v b="$2" 'BEGIN {print (a <= b) ? "yes" : "no"}'; }
anchor="bare window not measured"
if [ -n "${cores[bare]:-}" ]; then
    anchor="bare SDL2 window $(two "${cores[bare]}") cores at ${fps[bare]} frames/s"
    limit=$(awk -v c="${cores[bare]}" 'BEGIN {print 2 * c}')
    row() { # NAME MEASURE
        [ -n "${cores[$1]:-}" ] || return 0
        echo "ROW|$2|$(two "${cores[$1]}") cores (${fps[$1]} frames/s)|<= 2x the bare window|$anchor|$(at_most "${cores[$1]}" "$limit")"
    }
    row menu "Desktop CPU per second, idle main menu (Xvfb, ${seconds} s)"
    row match "Desktop CPU per second, two-player match played by script"
    row pause "Desktop CPU per second, pause pop-up over a match"
fi
if [ -n "${cores[still]:-}" ]; then
    echo "ROW|Desktop CPU per second, hand selection standing still (nothing changes: nothing drawn)|$(two "${cores[still]}") cores (${fps[still]} frames/s)|<= the bare window|$anchor|$(at_most "${cores[still]}" "${cores[bare]:-0}")"
fi
if [ -n "${cores[minimised]:-}" ]; then
    echo "ROW|Desktop CPU per second, match window $how|$(awk -v c="${cores[minimised]}" 'BEGIN {printf "%.3f", c}') cores (${fps[minimised]} frames/s)|<= 0.02 cores|same match on screen $(two "${cores[match]:-0}") cores|$(at_most "${cores[minimised]}" 0.02)"
elif [ -z "$action" ]; then
    echo "ROW|Desktop CPU per second, match window minimised|$how|<= 0.02 cores|-|no"
fi
exit $status
