# Shared by ./play and ./test: installs the Debian packages a step needs when they are
# missing (apt-get, through sudo when not root). Source it, then call need_packages.

BUILD_PACKAGES="cmake g++ ninja-build pkg-config rapidjson-dev libgtest-dev libgmock-dev
libbenchmark-dev libwebsockets-dev libsdl2-dev libsdl2-ttf-dev fonts-dejavu-core fonts-noto-color-emoji"
DISPLAY_PACKAGES="xvfb xauth"
# The fuzzers (libFuzzer comes with clang's runtime) and the 32-bit ARM build run under qemu.
FUZZ_PACKAGES="clang-14 libclang-rt-14-dev llvm-14"
ARM_PACKAGES="g++-arm-linux-gnueabihf qemu-user"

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
    # shellcheck disable=SC2086
    if ! DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends $missing; then
        DEBIAN_FRONTEND=noninteractive $sudo apt-get update
        # shellcheck disable=SC2086
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends $missing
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
