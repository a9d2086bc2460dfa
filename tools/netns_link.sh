#!/usr/bin/env bash
# A network of its own on this machine for the online duel's latency tests: three network
# namespaces, one for the relay and one for each of two clients, joined at layer 2 through
# VDE (Debian's vde2): each namespace has a tap device on a vde_switch of its own, and each
# client's switch is wired to the relay's by a wirefilter that delays every packet by DELAY
# ms (± JITTER, uniformly) in each direction. Loss is an nftables rule in each client's
# namespace that drops LOSS % of the packets entering and of those leaving its tap device.
# Nothing reaches outside: there is no route out of the namespaces, only the three addresses.
#
#   tools/netns_link.sh check
#       says whether the link can be made here; exit 0, or 77 with the reason (not root, no
#       /dev/net/tun, a package missing, namespaces not allowed)
#   tools/netns_link.sh run [--delay MS] [--jitter MS] [--loss PCT] -- COMMAND [ARGS...]
#       makes the link, runs COMMAND (in the root namespace) with the variables below set,
#       takes the link down again however COMMAND ends, and exits with COMMAND's status
#   tools/netns_link.sh up [OPTIONS] / down NAME
#       makes a link and leaves it up (prints the variables as shell assignments) / takes
#       the link NAME down
#   . tools/netns_link.sh
#       (sourced) gives the functions link_check, link_up [OPTIONS] and link_down, for a test
#       script of its own; link_up sets the variables, link_down undoes it (call it from a
#       trap)
#
# Variables (addresses on one /24; a client reaches the relay at LINK_ADDR_RELAY):
#   LINK_NAME                          the link's name (flinch-link-PID unless --name N)
#   LINK_NS_RELAY LINK_NS_A LINK_NS_B  the namespaces: ip netns exec "$LINK_NS_A" CMD
#   LINK_ADDR_RELAY LINK_ADDR_A LINK_ADDR_B  10.201.0.1, .11, .12
#   LINK_DELAY LINK_JITTER LINK_LOSS   as asked: a round trip between a client and the relay
#                                      takes 2 x DELAY (± 2 x JITTER) more; between the two
#                                      clients (through the relay's switch) 4 x DELAY
# The relay in its namespace, a client reaching it across the link:
#   ip netns exec "$LINK_NS_RELAY" flinch --serve-duels --port 47100 --host "$LINK_ADDR_RELAY"
#   ip netns exec "$LINK_NS_A" flinch ... ws://"$LINK_ADDR_RELAY":47100
# Needs root, /dev/net/tun, and the packages vde2, nftables, iproute2 and iputils-ping
# (in tools/setup.sh's TEST_PACKAGES). Several links can be up at once: each has its own
# names. tests/net/README.md says how the duel's tests use it.

LINK_PACKAGES_NEEDED="vde2 nftables iproute2 iputils-ping"

_link_say() { echo "netns_link: $*" >&2; }

# Whether a link can be made here: 0, or 77 with the reason on stderr.
link_check() {
    if [ "$(id -u)" != 0 ]; then
        _link_say "needs root (network namespaces and tap devices); run it as root"
        return 77
    fi
    local tool
    for tool in ip:iproute2 vde_switch:vde2 wirefilter:vde2 nft:nftables ping:iputils-ping; do
        if ! command -v "${tool%%:*}" >/dev/null 2>&1; then
            _link_say "${tool%%:*} is missing: install ${tool#*:} (apt-get install $LINK_PACKAGES_NEEDED)"
            return 77
        fi
    done
    if [ ! -c /dev/net/tun ]; then
        _link_say "there is no /dev/net/tun: tap devices cannot be made here"
        return 77
    fi
    # BASHPID: links made at once from subshells of one script each probe with a name of their own.
    local probe="flinch-link-probe-${BASHPID:-$$}"
    if ! ip netns add "$probe" 2>/dev/null; then
        _link_say "network namespaces are not allowed here (ip netns add failed)"
        return 77
    fi
    local ok=0
    ip netns exec "$probe" ip tuntap add dev probe0 mode tap 2>/dev/null || ok=1
    ip netns del "$probe" 2>/dev/null
    if [ "$ok" != 0 ]; then
        _link_say "tap devices cannot be made in a namespace here (ip tuntap add failed)"
        return 77
    fi
    return 0
}

# Waits up to 5 s for a vde_switch's control socket.
_link_wait_switch() { # SOCKET_DIR NAMESPACE
    # The switch makes its control socket before it has opened the tap device, so under load
    # the device can still be missing once the socket is there: wait for both.
    local i
    for i in $(seq 100); do
        [ -S "$1/ctl" ] && ip -n "$2" link show tap0 >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    _link_say "the switch at $1 did not start (no control socket or no tap0 in $2)"
    return 1
}

_link_number() { # VALUE WHAT
    if ! [[ "$1" =~ ^[0-9]+(\.[0-9]+)?$ ]]; then
        _link_say "$2 must be a number, not '$1'"
        return 1
    fi
}

# link_up [--delay MS] [--jitter MS] [--loss PCT] [--name NAME]
link_up() {
    local delay=0 jitter=0 loss=0 name="flinch-link-$$"
    while [ $# -gt 0 ]; do
        case "$1" in
        --delay) delay="${2:-}"; shift ;;
        --jitter) jitter="${2:-}"; shift ;;
        --loss) loss="${2:-}"; shift ;;
        --name) name="${2:-}"; shift ;;
        *) _link_say "unknown option '$1'"; return 2 ;;
        esac
        shift
    done
    _link_number "$delay" --delay && _link_number "$jitter" --jitter &&
        _link_number "$loss" --loss || return 2
    if awk -v l="$loss" 'BEGIN {exit !(l > 100)}'; then
        _link_say "--loss is a percentage (0 to 100)"
        return 2
    fi
    if ! [[ "$name" =~ ^[A-Za-z0-9_-]{1,40}$ ]]; then
        _link_say "--name takes letters, digits, - and _ (at most 40)"
        return 2
    fi
    link_check || return $?
    LINK_NAME="$name"
    LINK_NS_RELAY="$name-relay"
    LINK_NS_A="$name-a"
    LINK_NS_B="$name-b"
    LINK_ADDR_RELAY=10.201.0.1
    LINK_ADDR_A=10.201.0.11
    LINK_ADDR_B=10.201.0.12
    LINK_DELAY="$delay"
    LINK_JITTER="$jitter"
    LINK_LOSS="$loss"
    LINK_DIR="${TMPDIR:-/tmp}/$name"
    export LINK_NAME LINK_NS_RELAY LINK_NS_A LINK_NS_B LINK_ADDR_RELAY LINK_ADDR_A LINK_ADDR_B \
        LINK_DELAY LINK_JITTER LINK_LOSS LINK_DIR
    if [ -e "$LINK_DIR" ] || ip netns list | grep -q "^$name-"; then
        _link_say "a link named $name is up already (tools/netns_link.sh down $name)"
        return 1
    fi
    mkdir -p "$LINK_DIR" || return 1
    # The delay as wirefilter takes it: DELAY+JITTER, uniformly spread.
    local delay_arg="$delay"
    if awk -v j="$jitter" 'BEGIN {exit !(j > 0)}'; then
        delay_arg="$delay+${jitter}U"
    fi
    local ns addr side
    for side in relay a b; do
        case "$side" in
        relay) ns="$LINK_NS_RELAY"; addr="$LINK_ADDR_RELAY" ;;
        a) ns="$LINK_NS_A"; addr="$LINK_ADDR_A" ;;
        b) ns="$LINK_NS_B"; addr="$LINK_ADDR_B" ;;
        esac
        ip netns add "$ns" || { link_down; return 1; }
        ip -n "$ns" link set lo up
        # The switch opens the namespace's tap device and goes away with it.
        if ! ip netns exec "$ns" vde_switch --sock "$LINK_DIR/sw-$side" --tap tap0 --daemon \
            --pidfile "$LINK_DIR/sw-$side.pid" >/dev/null 2>"$LINK_DIR/sw-$side.log"; then
            _link_say "vde_switch did not start in $ns: $(cat "$LINK_DIR/sw-$side.log")"
            link_down
            return 1
        fi
        if ! _link_wait_switch "$LINK_DIR/sw-$side" "$ns" ||
            ! ip -n "$ns" addr add "$addr/24" dev tap0 || ! ip -n "$ns" link set tap0 up; then
            link_down
            return 1
        fi
    done
    for side in a b; do
        wirefilter -v "$LINK_DIR/sw-$side:$LINK_DIR/sw-relay" -d "$delay_arg" --daemon \
            --pidfile "$LINK_DIR/wf-$side.pid" </dev/null >/dev/null \
            2>"$LINK_DIR/wf-$side.log" || { _link_say "wirefilter did not start"; link_down; return 1; }
    done
    if awk -v l="$loss" 'BEGIN {exit !(l > 0)}'; then
        # Per mille, so that fractions of a percent work too.
        local permille
        permille=$(awk -v l="$loss" 'BEGIN {printf "%d", l * 10 + 0.5}')
        for ns in "$LINK_NS_A" "$LINK_NS_B"; do
            ip netns exec "$ns" nft -f - <<NFT || { _link_say "nftables refused the loss rules"; link_down; return 1; }
table inet flinch_link {
    chain lossy_in {
        type filter hook input priority 0; policy accept;
        iifname "tap0" numgen random mod 1000 < $permille drop
    }
    chain lossy_out {
        type filter hook output priority 0; policy accept;
        oifname "tap0" numgen random mod 1000 < $permille drop
    }
}
NFT
        done
    fi
    # Up when the relay answers both clients and the clients each other (these first
    # packets also fill the ARP tables, so that a test's first packet is not slower).
    local i pair
    for pair in "$LINK_NS_A $LINK_ADDR_RELAY" "$LINK_NS_B $LINK_ADDR_RELAY" \
        "$LINK_NS_A $LINK_ADDR_B" "$LINK_NS_B $LINK_ADDR_A"; do
        for i in $(seq 20); do
            # shellcheck disable=SC2086 # the namespace and the address
            ip netns exec ${pair% *} ping -c 1 -W 2 -q ${pair#* } >/dev/null 2>&1 && break
            if [ "$i" = 20 ]; then
                _link_say "${pair% *} does not reach ${pair#* }"
                link_down
                return 1
            fi
        done
    done
    return 0
}

# link_down [NAME]: stops the filters and switches and removes the namespaces.
link_down() {
    local name="${1:-${LINK_NAME:-}}"
    [ -n "$name" ] || return 0
    local dir="${TMPDIR:-/tmp}/$name" pidfile pid
    for pidfile in "$dir"/wf-*.pid "$dir"/sw-*.pid; do
        [ -f "$pidfile" ] || continue
        pid=$(cat "$pidfile" 2>/dev/null)
        [[ "$pid" =~ ^[0-9]+$ ]] && kill "$pid" 2>/dev/null
    done
    local ns
    for ns in "$name-relay" "$name-a" "$name-b"; do
        if ip netns list 2>/dev/null | grep -q "^$ns\b"; then
            # Whatever a test left running in there goes with it.
            local left
            for left in $(ip netns pids "$ns" 2>/dev/null); do
                kill "$left" 2>/dev/null
            done
            ip netns del "$ns" 2>/dev/null
        fi
    done
    rm -rf "$dir"
    if [ "$name" = "${LINK_NAME:-}" ]; then
        unset LINK_NAME
    fi
    return 0
}

_link_usage() {
    # The comment at the top of this file.
    awk 'NR > 1 && /^#/ {sub(/^# ?/, ""); print; next} NR > 1 {exit}' "${BASH_SOURCE[0]}"
}

_link_main() {
    local command="${1:-}"
    [ $# -gt 0 ] && shift
    case "$command" in
    check)
        link_check && echo "netns_link: a link can be made here"
        ;;
    up)
        link_up "$@" || return $?
        local v
        for v in LINK_NAME LINK_NS_RELAY LINK_NS_A LINK_NS_B LINK_ADDR_RELAY LINK_ADDR_A \
            LINK_ADDR_B LINK_DELAY LINK_JITTER LINK_LOSS LINK_DIR; do
            printf '%s=%q\n' "$v" "${!v}"
        done
        ;;
    down)
        [ $# = 1 ] || { _link_say "down needs the link's name"; return 2; }
        link_down "$1"
        ;;
    run)
        local options=()
        while [ $# -gt 0 ] && [ "$1" != -- ]; do
            options+=("$1")
            shift
        done
        [ "${1:-}" = -- ] && shift
        [ $# -gt 0 ] || { _link_say "run needs a command after --"; return 2; }
        # The command runs in the background so that an interrupt or a kill reaches these
        # traps at once (and the command with them); the link goes down however it ends.
        _link_child=""
        trap 'link_down' EXIT
        trap '[ -n "$_link_child" ] && kill "$_link_child" 2>/dev/null; exit 130' INT
        trap '[ -n "$_link_child" ] && kill "$_link_child" 2>/dev/null; exit 143' TERM
        link_up "${options[@]}" || return $?
        local status=0
        "$@" <&0 &
        _link_child=$!
        wait "$_link_child" || status=$?
        _link_child=""
        link_down
        trap - EXIT
        return "$status"
        ;;
    -h | --help | help)
        _link_usage
        ;;
    *)
        _link_usage >&2
        return 2
        ;;
    esac
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    set -u
    _link_main "$@"
    exit $?
fi
