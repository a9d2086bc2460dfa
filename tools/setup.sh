#!/usr/bin/env bash
# Shared by ./play, ./test and the tools: installs the Debian packages a step needs when they
# are missing (apt-get, through sudo when not root). Source it, then call need_packages.

# What building and playing the game needs: the compiler, CMake, the desktop window's SDL,
# the duel relay's WebSocket library and the fonts. Nothing of the tests or the benchmarks.
PLAY_PACKAGES="cmake g++ ninja-build pkg-config rapidjson-dev libstb-dev libwebsockets-dev
libsdl2-dev libsdl2-ttf-dev fonts-dejavu-core fonts-noto-color-emoji"
# The test suites and the native benchmarks on top of that; the network link of the duel's
# latency tests (tools/netns_link.sh: namespaces, VDE wires that delay, nftables loss, ping,
# and curl for a WebSocket handshake).
TEST_PACKAGES="libgtest-dev libgmock-dev libbenchmark-dev vde2 nftables iproute2 iputils-ping
curl"
BUILD_PACKAGES="$PLAY_PACKAGES $TEST_PACKAGES"
DISPLAY_PACKAGES="xvfb xauth"
# The native benchmarks' desktop energy rows: a window manager that can minimise a window
# under Xvfb, and the tools that ask it and check that it did.
BENCH_PACKAGES="openbox xdotool x11-utils"
# The lint stage: formatting (one pinned version: each clang-format lays code out a little
# differently), a narrow clang-tidy, shellcheck, and eslint for the browser JavaScript.
LINT_PACKAGES="clang-format-16 clang-tidy-14 shellcheck eslint"
# The fuzzers (libFuzzer comes with clang's runtime) and the 32-bit ARM build run under qemu.
FUZZ_PACKAGES="clang-14 libclang-rt-14-dev llvm-14"
ARM_PACKAGES="g++-arm-linux-gnueabihf qemu-user"
export PLAY_PACKAGES TEST_PACKAGES BUILD_PACKAGES DISPLAY_PACKAGES BENCH_PACKAGES LINT_PACKAGES \
    FUZZ_PACKAGES ARM_PACKAGES

missing_packages() {
    local missing=""
    for p in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
            missing="$missing $p"
        fi
    done
    echo "$missing"
}

need_packages() {
    local missing
    missing=$(missing_packages "$@")
    [ -z "$missing" ] && return 0
    echo "Installing:$missing"
    local sudo=""
    if [ "$(id -u)" != 0 ]; then
        if ! command -v sudo >/dev/null; then
            echo "These packages are missing and there is no sudo to install them:$missing" >&2
            exit 1
        fi
        sudo="sudo"
    fi
    # Another install (a second ./test, the system's own updates) may hold dpkg's lock: wait
    # for it, up to ten minutes, instead of failing at once.
    local apt=(apt-get -o DPkg::Lock::Timeout=600)
    # shellcheck disable=SC2086
    if ! DEBIAN_FRONTEND=noninteractive $sudo "${apt[@]}" install -y --no-install-recommends $missing; then
        DEBIAN_FRONTEND=noninteractive $sudo "${apt[@]}" update
        # shellcheck disable=SC2086
        DEBIAN_FRONTEND=noninteractive $sudo "${apt[@]}" install -y --no-install-recommends $missing
    fi
}

# The page's node packages (tools/web/package-lock.json): terser, which the web build minifies
# its JavaScript with, and playwright-core for the browser tests and benchmarks. Node may come
# from outside Debian with its own npm, which Debian's npm package would conflict with.
need_web_modules() {
    command -v node >/dev/null || need_packages nodejs
    command -v npm >/dev/null || need_packages npm
    local here
    here="$(dirname "${BASH_SOURCE[0]}")/web"
    if [ ! -f "$here/node_modules/terser/package.json" ] ||
        [ ! -f "$here/node_modules/playwright-core/package.json" ]; then
        echo "Installing the page's node packages (tools/web/package-lock.json)" >&2
        (cd "$here" && npm ci --no-audit --no-fund --loglevel=error) >&2
    fi
}

jobs_count() {
    nproc 2>/dev/null || echo 2
}

# configure_and_build PRESET [TARGET...]
configure_and_build() {
    local preset="$1"
    shift
    cmake --preset "$preset" >/dev/null || cmake --preset "$preset"
    if [ $# -gt 0 ]; then
        cmake --build --preset "$preset" -j "$(jobs_count)" --target "$@"
    else
        cmake --build --preset "$preset" -j "$(jobs_count)"
    fi
}
