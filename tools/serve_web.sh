#!/usr/bin/env bash
# Builds the browser version (the "web" preset) and serves it; ./play --web lands here.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/setup.sh

usage() {
    cat <<'USAGE'
Usage:
  tools/serve_web.sh                     http://localhost:8000 on this machine only
  tools/serve_web.sh --host 0.0.0.0      also for phones on the same network (the page
                                         prints the addresses to open)
  tools/serve_web.sh --port 8080         another port (0: any free one)
  tools/serve_web.sh --build-only        build, do not serve
  tools/serve_web.sh --site DIR          serve an existing build, do not build
  tools/serve_web.sh --no-relay          no duel relay beside the page
The duel relay (flinch --serve-duels, from the desktop build) runs beside the page on a free
port of the same host, printed at the start and stopped with the page.
Browsers allow the offline copy and the screen wake lock only on https or on localhost, so a
phone on plain http over the network plays without those two.
USAGE
}

host=127.0.0.1
port=8000
build=1
serve=1
relay_wanted=1
site=build/web/site
while [ $# -gt 0 ]; do
    case "$1" in
    --host)
        host="${2:?--host needs an address, such as 0.0.0.0}"
        shift
        ;;
    --port)
        port="${2:?--port needs a number}"
        shift
        ;;
    --build-only) serve=0 ;;
    --no-relay) relay_wanted=0 ;;
    --site)
        site="${2:?--site needs a folder}"
        build=0
        shift
        ;;
    -h | --help)
        usage
        exit 0
        ;;
    *)
        echo "unknown option: $1 (see tools/serve_web.sh --help)" >&2
        exit 2
        ;;
    esac
    shift
done

if [ "$build" = 1 ]; then
    need_packages cmake ninja-build rapidjson-dev libstb-dev emscripten node-acorn
    need_web_modules
    # Emscripten's toolchain looks for headers in its own system root only. rapidjson is
    # header-only, so it is shown to the build on its own (all of /usr/include would put the
    # host's C library in front of Emscripten's). stb's header-only PNG writer likewise.
    mkdir -p build/web-include
    ln -sfn /usr/include/rapidjson build/web-include/rapidjson
    ln -sfn /usr/include/stb build/web-include/stb
    configure=(cmake --preset web -DRAPIDJSON_INCLUDE_DIR="$PWD/build/web-include")
    "${configure[@]}" >/dev/null || "${configure[@]}"
    cmake --build --preset web -j "$(jobs_count)"
fi
[ "$serve" = 1 ] || exit 0
if [ ! -f "$site/index.html" ]; then
    echo "no page in $site (build it with tools/serve_web.sh --build-only)" >&2
    exit 1
fi
command -v node >/dev/null || need_packages nodejs

# The duel relay beside the page, on a free port of the same host, from the desktop build
# (which has it when libwebsockets is there); the page's policy lets the page reach it.
relay_args=()
if [ "$relay_wanted" = 1 ]; then
    # shellcheck disable=SC2086
    need_packages $PLAY_PACKAGES
    configure_and_build play flinch >/dev/null
    # shellcheck source=tools/duel_relay.sh
    . tools/duel_relay.sh
    DUEL_BIN=build/play/app/flinch
    relay_log=$(mktemp)
    trap 'duel_relay_stop; rm -f "$relay_log"' EXIT
    duel_relay_start --host "$host" "$relay_log" || exit 1
    case "$DUEL_RELAY" in
    ws://0.0.0.0:* | "ws://[::]:"*)
        # No browser can open ws://0.0.0.0: the page's policy names the relay's port on the
        # address the page was opened at (tools/web/serve.mjs).
        echo "duel relay on port $DUEL_RELAY_PORT of every address of this machine (stopped with the page)"
        ;;
    *) echo "duel relay on $DUEL_RELAY (stopped with the page)" ;;
    esac
    relay_args=(--relay "$DUEL_RELAY")
fi
node tools/web/serve.mjs --root "$site" --host "$host" --port "$port" "${relay_args[@]}" &
page=$!
trap 'kill "$page" 2>/dev/null || true; [ "$relay_wanted" = 0 ] || duel_relay_stop; rm -f "${relay_log:-}"' EXIT
trap 'exit 130' INT TERM
wait "$page"
