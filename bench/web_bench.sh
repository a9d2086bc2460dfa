#!/usr/bin/env bash
# The page's own benchmarks in Debian's headless Chromium (bench/web/bench.mjs), each page
# served from localhost by tools/web/serve.mjs. Builds three pages with the "web" preset's
# settings: the game as shipped, the same with bot matches built in (-DFLINCH_WEB_BOTS) and an
# empty Emscripten page (bench/web/) linked with the game's own flags, the anchor of the
# first two measurements. One line per measurement on stdout,
#   ROW|<measure>|<figure>|<goal>|<anchor>|<yes/no>
# and what was seen on the way on stderr:
#   1. navigation start to the first drawn frame, median of fresh loads, against the empty page
#   2. everything the page loads as sent compressed, brotli where staged (bench/web_size.sh's total)
#   3. wasm memory after one bot match and after ten, played inside the page's module
#   4. taps sent as DevTools touch events into a match, handled in the first frame after they
#      arrived
#   frame: the main thread's work per animation frame (DevTools' Performance metrics: script
#      and task time over the frames counted in 5 s) in a two-player match, on the idle main
#      menu (its hand waves) and on the hand selection standing still, at device pixel ratio 1
#      and 3, and the match's frame rate with the CPU slowed 4x, each against the empty
#      page's animation-frame loop in the same run
#   sound: the match's sound with the CPU slowed 4x and 6x: silence for want of sound, the
#      browser's count of output underruns, frames played against the context's clock, and the
#      delay the audio path adds to a tap
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/setup.sh

usage() {
    cat <<'USAGE'
Usage:
  bench/web_bench.sh                   build into build/web-bench{,-bots,-empty}, measure
  bench/web_bench.sh --build DIR       build into DIR, DIR-bots and DIR-empty instead
  bench/web_bench.sh --jobs N          build with N parallel jobs (default: every core)
  bench/web_bench.sh --loads N         loads of each page for row 1 (default 10)
  bench/web_bench.sh --taps N          taps for row 4 (default 1000)
  bench/web_bench.sh --matches N       bot matches for row 3 (default 10)
  bench/web_bench.sh --only 1,4,frame  only these rows (1, 2, 3, 4, frame, sound; everything is
                                       still built)
  bench/web_bench.sh --compare SITE    row 1 also loads this staged page (another build of the
                                       game, e.g. the one before a change) in turn with the two,
                                       and the frame rows measure it after the game's page
USAGE
}

build=build/web-bench
jobs=""
measure=()
while [ $# -gt 0 ]; do
    case "$1" in
    --build)
        build="${2:?--build needs a folder}"
        shift
        ;;
    --jobs)
        jobs="${2:?--jobs needs a number}"
        shift
        ;;
    --loads | --taps | --matches | --only | --compare)
        measure+=("$1" "${2:?$1 needs a value}")
        shift
        ;;
    -h | --help)
        usage
        exit 0
        ;;
    *)
        echo "unknown option: $1 (see bench/web_bench.sh --help)" >&2
        exit 2
        ;;
    esac
    shift
done
jobs="${jobs:-$(jobs_count)}"

need_packages cmake ninja-build rapidjson-dev libstb-dev emscripten node-acorn chromium
need_web_modules

# Emscripten looks for headers in its own system root only; rapidjson and stb are shown on
# their own (as tools/serve_web.sh does it).
include="$build-include"
mkdir -p "$include"
ln -sfn /usr/include/rapidjson "$include/rapidjson"
ln -sfn /usr/include/stb "$include/stb"

# build_page DIR [CMAKE ARGS...]: the "web" preset's page, built into DIR.
build_page() {
    local dir="$1"
    shift
    echo "Building the page in $dir" >&2
    local configure=(cmake --preset web -B "$dir" -DRAPIDJSON_INCLUDE_DIR="$PWD/$include" "$@")
    "${configure[@]}" >/dev/null || "${configure[@]}" >&2
    cmake --build "$dir" -j "$jobs" >&2
}
build_page "$build"
build_page "$build-bots" -DCMAKE_CXX_FLAGS=-DFLINCH_WEB_BOTS

# The empty page gets the game's link flags, read from app/CMakeLists.txt (all but the
# script that fetches the scene pack), so that the two stay built alike.
flags=$(sed -n '/^target_link_options(flinch PRIVATE/,/)/p' app/CMakeLists.txt | sed '1d' |
    grep -v -e '--preload-file' -e '--pre-js' | tr -d ')' | xargs)
case "$flags" in
*-O*) ;;
*)
    echo "could not read the page's link flags from app/CMakeLists.txt" >&2
    exit 1
    ;;
esac
empty="$build-empty/site"
mkdir -p "$empty"
cp bench/web/index.html bench/web/empty.css "$empty/"
echo "Building the empty page in $empty ($flags)" >&2
set -f # the flags hold brackets, which are not file patterns
# shellcheck disable=SC2086
NODE_PATH=/usr/share/nodejs em++ -std=c++20 $flags bench/web/empty.cpp -o "$empty/empty.js" >&2
set +f

# The size of a staged page: bench/web_size.sh's total (it fails when over its budget, which
# is a figure here, not an error).
size_of() {
    local out
    out=$(bench/web_size.sh "$1" 2>/dev/null || true)
    printf '%s\n' "$out" >&2
    printf '%s\n' "$out" | awk '$1 == "total" { print $2 }'
}
page_size=$(size_of "$build/site")
empty_size=$(size_of "$empty")
if [ -z "$page_size" ] || [ -z "$empty_size" ]; then
    echo "bench/web_size.sh gave no total" >&2
    exit 1
fi

node bench/web/bench.mjs --page "$build/site" --empty "$empty" --bots "$build-bots/site" \
    --size "$page_size" --empty-size "$empty_size" "${measure[@]}"
