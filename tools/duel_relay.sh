#!/usr/bin/env bash
# What every script that plays online duels needs, in one place: a relay started and its
# address read back, a room's code read from its maker's output, a bounded wait for a line,
# the match trace both sides share, and whatever was started stopped again. Sourced:
#
#   DUEL_BIN=build/debug/app/flinch
#   . tools/duel_relay.sh
#   trap duel_cleanup EXIT
#   duel_relay_start "$dir/relay" --messages-per-second 5000 || exit 1
#   "$DUEL_BIN" --headless --duel-host --relay "$DUEL_RELAY" --trace >"$dir/host" &
#   duel_track $!
#   duel_wait_code "$dir/host" || exit 1
#   "$DUEL_BIN" --headless --duel-join "$DUEL_CODE" --relay "$DUEL_RELAY" --trace >"$dir/guest"
#   diff <(duel_match_trace "$dir/host") <(duel_match_trace "$dir/guest")
#
# duel_relay_start [--netns NS] [--host ADDRESS] [--port N] LOG [RELAY FLAGS...]
#     starts `$DUEL_BIN --serve-duels` (in network namespace NS when given; port 0, a free
#     one, unless --port) with its output in LOG and waits until it says where it listens:
#     DUEL_RELAY is then ws://HOST:PORT, DUEL_RELAY_PORT the port, DUEL_RELAY_PID its
#     process. Non-zero, with the relay's output on stderr, when it did not start in 10 s.
# duel_relay_stop [SIGNAL]     stops that relay (TERM unless told) and waits for it
# duel_wait_code FILE [S]      DUEL_CODE from a maker's "duel code K7RM2Q" line, within S s
#                              (10 unless told); non-zero with FILE's end on stderr if none
# duel_wait_line FILE REGEX [S] 0 once FILE has a line matching REGEX (grep), within S s
# duel_match_trace FILE        the match as both sides trace it: all but each side's own
#                              "duel" lines
# duel_track PID...            processes for duel_cleanup to end
# duel_cleanup                 ends every tracked process (for a trap on EXIT)

DUEL_PIDS=()

duel_track() {
    DUEL_PIDS+=("$@")
}

duel_cleanup() {
    if [ ${#DUEL_PIDS[@]} -gt 0 ]; then
        kill -9 "${DUEL_PIDS[@]}" 2>/dev/null
    fi
    return 0
}

# duel_wait_line FILE REGEX [SECONDS]
duel_wait_line() {
    local tenths=$((${3:-10} * 10)) i
    for ((i = 0; i < tenths; ++i)); do
        grep -q -- "$2" "$1" 2>/dev/null && return 0
        sleep 0.1
    done
    grep -q -- "$2" "$1" 2>/dev/null
}

duel_relay_start() {
    local netns="" host="" port=0
    while [ $# -gt 0 ]; do
        case "$1" in
        --netns) netns="$2"; shift 2 ;;
        --host) host="$2"; shift 2 ;;
        --port) port="$2"; shift 2 ;;
        *) break ;;
        esac
    done
    local log="$1"
    shift
    local command=("$DUEL_BIN" --serve-duels --port "$port")
    [ -n "$host" ] && command+=(--host "$host")
    if [ -n "$netns" ]; then
        command=(ip netns exec "$netns" "${command[@]}")
    fi
    "${command[@]}" "$@" >"$log" 2>&1 &
    DUEL_RELAY_PID=$!
    duel_track "$DUEL_RELAY_PID"
    DUEL_RELAY=""
    DUEL_RELAY_PORT=""
    local i
    for ((i = 0; i < 100; ++i)); do
        DUEL_RELAY=$(sed -n 's#^flinch: serving duels .* on \(ws://[^ ]*:[0-9]*\)$#\1#p' "$log")
        [ -n "$DUEL_RELAY" ] && break
        kill -0 "$DUEL_RELAY_PID" 2>/dev/null || break
        sleep 0.1
    done
    if [ -z "$DUEL_RELAY" ]; then
        echo "the relay did not say where it listens:" >&2
        cat "$log" >&2
        return 1
    fi
    # shellcheck disable=SC2034 # for the scripts that source this
    DUEL_RELAY_PORT="${DUEL_RELAY##*:}"
    return 0
}

duel_relay_stop() {
    [ -n "${DUEL_RELAY_PID:-}" ] || return 0
    kill "-${1:-TERM}" "$DUEL_RELAY_PID" 2>/dev/null
    wait "$DUEL_RELAY_PID" 2>/dev/null
    DUEL_RELAY_PID=""
    return 0
}

# duel_wait_code FILE [SECONDS]
duel_wait_code() {
    DUEL_CODE=""
    local tenths=$((${2:-10} * 10)) i
    for ((i = 0; i < tenths; ++i)); do
        DUEL_CODE=$(sed -n 's/.* duel code \([A-Z0-9]*\)$/\1/p' "$1" 2>/dev/null)
        [ -n "$DUEL_CODE" ] && return 0
        sleep 0.1
    done
    echo "no duel code in $1; it ends:" >&2
    tail -n 5 "$1" >&2
    return 1
}

duel_match_trace() {
    grep -v -e '^ *[0-9.]* duel ' -e '^duel' "$1"
}
