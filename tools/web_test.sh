#!/usr/bin/env bash
# The browser tests: builds the page (the "web" preset), serves it on a free port and plays it
# in Debian's headless Chromium through playwright-core (tests/e2e/*_test.mjs). Screenshots of
# every screen land in build/web/shots (FLINCH_SHOTS to change). Non-zero when a test fails.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/setup.sh

usage() {
    cat <<'USAGE'
Usage:
  tools/web_test.sh                     build, then every browser test
  tools/web_test.sh --site DIR          test an existing build instead of building
  tools/web_test.sh tests/e2e/x.mjs     only these test files
USAGE
}

site=build/web/site
build=1
files=()
while [ $# -gt 0 ]; do
    case "$1" in
    --site)
        site="${2:?--site needs a folder}"
        build=0
        shift
        ;;
    -h | --help)
        usage
        exit 0
        ;;
    -*)
        echo "unknown option: $1 (see tools/web_test.sh --help)" >&2
        exit 2
        ;;
    *) files+=("$1") ;;
    esac
    shift
done
if [ ${#files[@]} = 0 ]; then
    files=(tests/e2e/*_test.mjs)
fi

need_packages chromium
need_web_modules
if [ "$build" = 1 ]; then
    tools/serve_web.sh --build-only
fi

if [ ! -f "$site/index.html" ]; then
    echo "no page in $site to test" >&2
    exit 1
fi

log=$(mktemp)
node tools/web/serve.mjs --root "$site" --port 0 >"$log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true; rm -f "$log"' EXIT
url=""
for _ in $(seq 100); do
    url=$(sed -n 's/^serving \(http[^ ]*\)$/\1/p' "$log")
    [ -n "$url" ] && break
    if ! kill -0 "$server" 2>/dev/null; then
        break
    fi
    sleep 0.1
done
if [ -z "$url" ]; then
    echo "the page server did not start:" >&2
    cat "$log" >&2
    exit 1
fi

export FLINCH_URL="$url"
FLINCH_SITE="$(cd "$site" && pwd)" # for tests that serve a copy of their own
export FLINCH_SITE
export FLINCH_SHOTS="${FLINCH_SHOTS:-$PWD/build/web/shots}"
# Files at once: one for every two cores, four at most. Each file has a Chromium of its own
# whose pages draw a phone's screen in software (a duel's two phones take most of a core), and
# a duel's lockstep and the sound's timing want the frames on time: on two cores the files
# take turns. FLINCH_WEB_TEST_JOBS chooses another number.
half=$(($(jobs_count) / 2))
jobs="${FLINCH_WEB_TEST_JOBS:-$((half > 0 ? half : 1))}"
case "$jobs" in
'' | *[!0-9]* | 0)
    echo "FLINCH_WEB_TEST_JOBS needs a whole number from 1 up, not '$jobs'" >&2
    exit 2
    ;;
esac
[ "$jobs" -le 4 ] || jobs=4
echo "Browser tests against $url (screenshots in $FLINCH_SHOTS), $jobs files at once"
node --test --test-concurrency="$jobs" "${files[@]}"
