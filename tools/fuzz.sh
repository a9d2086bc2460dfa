#!/usr/bin/env bash
# Builds the fuzz targets (libFuzzer, with address and undefined-behaviour sanitizers) and runs
# each for a bounded time on a scratch copy of its seed corpus, so the repository is never
# written to. Fails when a target crashes, hangs or runs out of memory, and prints the input
# that did it.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
. tools/setup.sh

usage() {
    cat <<'USAGE'
Usage:
  tools/fuzz.sh                      every target
  tools/fuzz.sh scene_file ...       only these (settings_file, web_settings, scene_file,
                                     anim_controller, duel_message)
Environment:
  FUZZ_SECONDS=30      seconds per target
  FUZZ_BUILD_DIR=DIR   build folder (default build/fuzz, the "fuzz" preset's)
USAGE
}

all_targets=(settings_file web_settings scene_file anim_controller duel_message)
seconds="${FUZZ_SECONDS:-30}"
build="${FUZZ_BUILD_DIR:-build/fuzz}"

case "$seconds" in
'' | *[!0-9]*)
    echo "FUZZ_SECONDS must be a whole number of seconds, not '$seconds'" >&2
    exit 2
    ;;
esac
targets=()
for arg in "$@"; do
    case "$arg" in
    -h | --help)
        usage
        exit 0
        ;;
    esac
    found=0
    for t in "${all_targets[@]}"; do
        [ "$arg" = "$t" ] && found=1
    done
    if [ "$found" = 0 ]; then
        echo "unknown fuzz target '$arg' (there are: ${all_targets[*]})" >&2
        exit 2
    fi
    targets+=("$arg")
done
[ ${#targets[@]} = 0 ] && targets=("${all_targets[@]}")

# shellcheck disable=SC2086
need_packages cmake ninja-build rapidjson-dev $FUZZ_PACKAGES

cmake --preset fuzz -B "$build" >/dev/null || cmake --preset fuzz -B "$build"
binaries=()
for t in "${targets[@]}"; do
    binaries+=("${t}_fuzz")
done
cmake --build "$build" -j "$(jobs_count)" --target "${binaries[@]}"

# Symbolized stack traces when llvm-symbolizer is there.
if [ -x /usr/lib/llvm-14/bin/llvm-symbolizer ]; then
    export ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-14/bin/llvm-symbolizer
fi
export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

work=$(mktemp -d "${TMPDIR:-/tmp}/flinch-fuzz.XXXXXX")

# run_target T: T for its bounded time on a copy of its corpus; its exit status in its folder.
run_target() {
    local t="$1" status=0
    local bin dir
    bin="$(cd "$build" && pwd)/tests/fuzz/${t}_fuzz"
    dir="$work/$t"
    mkdir -p "$dir/corpus" "$dir/artifacts"
    cp -R "tests/fuzz/corpus/$t/." "$dir/corpus/"
    local args=("$dir/corpus" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10
        -artifact_prefix="$dir/artifacts/" -print_final_stats=1)
    [ -f "tests/fuzz/dict/$t.dict" ] && args+=(-dict="$root/tests/fuzz/dict/$t.dict")
    "$bin" "${args[@]}" >"$dir/fuzz.log" 2>&1 || status=$?
    echo "$status" >"$dir/status"
}

# The targets side by side, one a core (each is one process): the same time each, less in all.
running=0
for t in "${targets[@]}"; do
    run_target "$t" &
    running=$((running + 1))
    if [ "$running" -ge "$(jobs_count)" ]; then
        wait -n || true
        running=$((running - 1))
    fi
done
wait

failed=()
for t in "${targets[@]}"; do
    bin="$(cd "$build" && pwd)/tests/fuzz/${t}_fuzz"
    dir="$work/$t"
    status=$(cat "$dir/status" 2>/dev/null || echo "no status")
    echo "== $t: ${seconds} s"
    stats=$(grep -E '^#[0-9]+.*DONE' "$dir/fuzz.log" | tail -n 1 | sed 's/^.*DONE *//' || true)
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/fuzz.log" | tail -n 1)
    echo "   ${runs:-?} runs; ${stats:-no final stats}"
    reproducers=$(find "$dir/artifacts" -type f \( -name 'crash-*' -o -name 'leak-*' \
        -o -name 'timeout-*' -o -name 'oom-*' \) 2>/dev/null | sort)
    if [ "$status" != 0 ] || [ -n "$reproducers" ]; then
        failed+=("$t")
        echo "   FAILED (exit $status); the end of its log, $dir/fuzz.log:"
        grep -vE '^#[0-9]+|^INFO:|^\s*$' "$dir/fuzz.log" | tail -n 40 | sed 's/^/   | /'
        for r in $reproducers; do
            echo "   reproducer: $r"
            echo "   run it again: $bin $r"
        done
    fi
done

if [ ${#failed[@]} != 0 ]; then
    echo "fuzzing failed: ${failed[*]} (inputs and logs kept in $work)" >&2
    exit 1
fi
rm -rf "$work"
echo "fuzzing passed: ${targets[*]}"
