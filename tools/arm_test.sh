#!/usr/bin/env bash
# The 32-bit ARM build (armhf: ARMv7-A, hard float, the phone's architecture) cross-compiled
# and run on this machine under qemu-user: both test suites, the command-line contract, and
# the game itself headless. Prints a summary and exits non-zero when anything failed.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
. tools/setup.sh

usage() {
    cat <<'USAGE'
Usage:
  tools/arm_test.sh              configure, build and run everything
  tools/arm_test.sh --no-build   run what the last build left in build/armhf
  tools/arm_test.sh --shards N   processes per test suite (default: the number of cores)
  tools/arm_test.sh --against BIN  also play seeded, scripted runs on BIN (a flinch built for
                                 this machine) and on the ARM build: the traces must be equal
Each suite binary runs whole, split by GoogleTest's own sharding over a few qemu processes:
starting qemu once per test would cost more than the tests.
USAGE
}

build=1
shards=$(jobs_count)
against=""
while [ $# -gt 0 ]; do
    case "$1" in
    --no-build) build=0 ;;
    --shards)
        shards="${2:-}"
        shift
        ;;
    --against)
        against="${2:-}"
        shift
        if [ ! -x "$against" ]; then
            echo "--against needs the path of a flinch binary for this machine" >&2
            exit 2
        fi
        ;;
    -h | --help)
        usage
        exit 0
        ;;
    *)
        echo "unknown option: $1 (see tools/arm_test.sh --help)" >&2
        exit 2
        ;;
    esac
    shift
done
if ! [[ "$shards" =~ ^[1-9][0-9]*$ ]]; then
    echo "--shards needs a whole number of processes >= 1" >&2
    exit 2
fi

# shellcheck disable=SC2086 # a list of package names
need_packages cmake ninja-build rapidjson-dev libstb-dev googletest ${ARM_PACKAGES:-g++-arm-linux-gnueabihf qemu-user}

dir=build/armhf
root=/usr/arm-linux-gnueabihf
logs="$dir/arm-test-logs"
summary=()
failed=0

now() { echo "${EPOCHREALTIME/,/.}"; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.1f", b - a }'; }
note() {
    summary+=("$(printf '%-6s %-44s %s' "$1" "$2" "$3")")
    [ "$1" = ok ] || failed=1
}

if [ "$build" = 1 ]; then
    t=$(now)
    if configure_and_build armhf engine_tests game_tests flinch; then
        note ok "build (armhf, $(jobs_count) jobs)" "$(since "$t") s"
    else
        note FAIL "build (armhf, $(jobs_count) jobs)" "$(since "$t") s"
        printf '%s\n' "${summary[@]}"
        exit 1
    fi
fi

for bin in "$dir/tests/engine_tests" "$dir/tests/game_tests" "$dir/app/flinch"; do
    if [ ! -x "$bin" ]; then
        echo "$bin is missing: build it first (run without --no-build)" >&2
        exit 1
    fi
done

rm -rf "$logs"
mkdir -p "$logs"
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT

# run_suite NAME: the binary split over $shards processes running side by side.
run_suite() {
    local name="$1" t pids=() rc=0 passed=0 skipped=0 n i
    t=$(now)
    for ((i = 0; i < shards; i++)); do
        GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$i \
            qemu-arm -L "$root" "$dir/tests/$name" --gtest_brief=1 >"$logs/$name.$i.log" 2>&1 &
        pids+=($!)
    done
    for ((i = 0; i < shards; i++)); do
        wait "${pids[$i]}" || rc=1
        n=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\?\..*/\1/p' "$logs/$name.$i.log")
        passed=$((passed + ${n:-0}))
        n=$(sed -n 's/^\[  SKIPPED \] \([0-9]*\) tests\?[.,].*/\1/p' "$logs/$name.$i.log")
        skipped=$((skipped + ${n:-0}))
        if grep -q '^\[  FAILED  \]' "$logs/$name.$i.log"; then
            rc=1
        fi
    done
    if [ "$passed" = 0 ]; then
        rc=1 # a binary that runs nothing has not shown anything
    fi
    if [ "$rc" = 0 ]; then
        note ok "$name ($shards processes)" "$(since "$t") s, $passed passed, $skipped skipped"
    else
        note FAIL "$name ($shards processes)" "$(since "$t") s, see $logs/$name.*.log"
        grep -h -B2 -A12 '^\[  FAILED  \]\|^\[ RUN      \]' "$logs/$name".*.log | tail -n 60
    fi
}

# run_game WHAT ARGS...: the game binary headless; fine when it exits 0.
run_game() {
    local what="$1" t log
    shift
    log="$logs/flinch-$(echo "$what" | tr -c 'a-zA-Z0-9' '-').log"
    t=$(now)
    if qemu-arm -L "$root" "$dir/app/flinch" "$@" --data-dir "$data" >"$log" 2>&1; then
        note ok "flinch $what" "$(since "$t") s"
    else
        note FAIL "flinch $what" "exit $?, see $log"
        tail -n 20 "$log"
    fi
}

run_suite engine_tests
run_suite game_tests
run_game "--headless --scene Level --seconds 3" --headless --scene Level --seconds 3
run_game "--headless --seconds 2" --headless --seconds 2
t=$(now)
if [ -x "$dir/flinch-emulated" ] && tests/cli/exit_codes.sh "$dir/flinch-emulated" >"$logs/cli.log" 2>&1; then
    note ok "command-line exit codes" "$(since "$t") s"
else
    note FAIL "command-line exit codes" "see $logs/cli.log"
    tail -n 20 "$logs/cli.log"
fi

# The same seed and the same taps play the same game on both machines, line for line.
if [ -n "$against" ]; then
    runs=("--scene Level --players 1 --seconds 30 --seed 7"
        "--scene Level --players 2 --hands 3,5 --seconds 25 --seed 11 --tap 3:540,400 --tap 4:540,1500"
        "--seconds 20 --seed 3 --tap 8:540,1500 --tap 9:540,1500")
    t=$(now)
    differ=0
    for ((i = 0; i < ${#runs[@]}; i++)); do
        # shellcheck disable=SC2206
        args=(--headless ${runs[$i]} --trace)
        mkdir -p "$data/host$i" "$data/arm$i"
        "$against" "${args[@]}" --data-dir "$data/host$i" >"$logs/trace-host-$i.txt" 2>&1
        qemu-arm -L "$root" "$dir/app/flinch" "${args[@]}" --data-dir "$data/arm$i" \
            >"$logs/trace-arm-$i.txt" 2>&1
        if ! diff -q "$logs/trace-host-$i.txt" "$logs/trace-arm-$i.txt" >/dev/null; then
            echo "the traces of 'flinch ${args[*]}' differ:"
            diff "$logs/trace-host-$i.txt" "$logs/trace-arm-$i.txt" | head -n 20
            differ=1
        fi
    done
    if [ "$differ" = 0 ]; then
        note ok "same traces as $(basename "$against") (${#runs[@]} runs)" "$(since "$t") s"
    else
        note FAIL "same traces as $(basename "$against") (${#runs[@]} runs)" "see $logs/trace-*"
    fi
fi

echo
echo "armhf under $(qemu-arm --version | head -n 1):"
printf '  %s\n' "${summary[@]}"
if [ "$failed" = 0 ]; then
    echo "armhf: everything passed"
else
    echo "armhf: FAILED (logs in $logs)"
fi
exit $failed
