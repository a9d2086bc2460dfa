#!/usr/bin/env bash
# The lint stage of ./test, from Debian packages: clang-format (check only), a narrow
# clang-tidy over the debug build's compile commands, shellcheck on the scripts, eslint on the
# browser JavaScript. Each failing file is named with the command that fixes or explains it.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
# shellcheck source=tools/setup.sh
. tools/setup.sh

usage() {
    cat <<'USAGE'
Usage: tools/lint.sh [STAGE...]
  tools/lint.sh              every stage: format tidy shell js
  tools/lint.sh format js    only these stages
Environment:
  LINT_JOBS=N                parallel clang-tidy processes (default: every core)
USAGE
}

stages=()
while [ $# -gt 0 ]; do
    case "$1" in
    format | tidy | shell | js) stages+=("$1") ;;
    -h | --help)
        usage
        exit 0
        ;;
    *)
        echo "unknown stage: $1 (see tools/lint.sh --help)" >&2
        exit 2
        ;;
    esac
    shift
done
[ ${#stages[@]} = 0 ] && stages=(format tidy shell js)

# shellcheck disable=SC2086
need_packages $LINT_PACKAGES python3
failed=()
started=$SECONDS

run_format() {
    tools/format.sh --check
}

run_tidy() {
    # clang-tidy reads the flags of each file from the debug build's compile commands, which
    # configuring alone writes.
    if [ ! -f build/debug/compile_commands.json ]; then
        # shellcheck disable=SC2086
        need_packages $BUILD_PACKAGES
        cmake --preset debug >/dev/null || return 1
    fi
    tools/tidy.py build/debug
}

# Every shell script: the entry points, the tools, the benchmarks and the command-line tests.
shell_scripts() {
    printf '%s\n' play test .ci/run bench/run
    git ls-files --cached --others --exclude-standard -- 'tools/*.sh' 'bench/*.sh' \
        'tests/cli/*.sh' 'tests/net/*.sh' | LC_ALL=C sort -u
}

run_shell() {
    local files bad=()
    mapfile -t files < <(shell_scripts | while IFS= read -r f; do [ -f "$f" ] && echo "$f"; done)
    local f
    for f in "${files[@]}"; do
        shellcheck -x -f gcc "$f" >&2 || bad+=("$f")
    done
    if [ ${#bad[@]} -gt 0 ]; then
        echo "shellcheck: ${#bad[@]} of ${#files[@]} scripts have findings:" >&2
        printf '  %s\n' "${bad[@]}" >&2
        echo "explain: shellcheck -x FILE (each finding with its SCxxxx page)" >&2
        return 1
    fi
    echo "shellcheck: ${#files[@]} scripts clean"
}

run_js() {
    local files
    # The page, its --js-library files, the browser tests and benchmarks, the build's tools.
    mapfile -t files < <(git ls-files --cached --others --exclude-standard -- '*.js' '*.mjs' |
        grep -v '^\.eslintrc\.js$' | while IFS= read -r f; do [ -f "$f" ] && echo "$f"; done |
        LC_ALL=C sort -u)
    [ ${#files[@]} = 0 ] && return 0
    # Debian's eslint finds its modules there; Node builds from elsewhere do not look.
    local out
    if ! out=$(NODE_PATH=/usr/share/nodejs eslint --no-color -f unix "${files[@]}" 2>&1); then
        printf '%s\n' "$out" >&2
        echo "eslint: these files fail:" >&2
        printf '%s\n' "$out" | sed -n 's|^\([^:]*\.m\?js\):[0-9].*|\1|p' | sed "s|^$PWD/||" |
            LC_ALL=C sort -u | sed 's/^/  /' >&2
        echo "fix: NODE_PATH=/usr/share/nodejs eslint --fix FILE (what it cannot fix, it names)" >&2
        return 1
    fi
    echo "eslint: ${#files[@]} files clean"
}

for stage in "${stages[@]}"; do
    "run_$stage" || failed+=("$stage")
done
if [ ${#failed[@]} -gt 0 ]; then
    echo "lint: failed: ${failed[*]} ($((SECONDS - started)) s)" >&2
    exit 1
fi
echo "lint: clean ($((SECONDS - started)) s)"
