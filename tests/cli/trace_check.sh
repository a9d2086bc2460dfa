# Shared by the command-line trace tests: source it after setting `bin`, `work`, `fail` and `n`.
# Flags every run gets before its own go in `check_flags`.
# shellcheck shell=bash disable=SC2154,SC2034 # bin, work, n and fail belong to the test that sources it
check_flags=()

# check "what" "pattern..." -- flags: every pattern (an extended regex) must be in the trace;
# a pattern that starts with ! must not.
check() {
    local what="$1"
    shift
    local patterns=()
    while [ "$1" != "--" ]; do
        patterns+=("$1")
        shift
    done
    shift
    n=$((n + 1))
    local out
    out=$("$bin" --headless --trace --data-dir "$work/data$n" "${check_flags[@]}" "$@" 2>&1)
    local code=$?
    if [ "$code" != 0 ]; then
        echo "FAIL: $what: exited $code"; echo "$out" | tail -5; fail=1; return
    fi
    for p in "${patterns[@]}"; do
        if [ "${p:0:1}" = "!" ]; then
            if grep -Eq -- "${p:1}" <<<"$out"; then
                echo "FAIL: $what: a line like '${p:1}'"; grep -E -- "${p:1}" <<<"$out" | head -3
                fail=1
            fi
        elif ! grep -Eq -- "$p" <<<"$out"; then
            echo "FAIL: $what: no line like '$p'"; grep ' input ' <<<"$out" | head -20; fail=1
        fi
    done
}
