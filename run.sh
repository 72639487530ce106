#!/usr/bin/env bash
# Installs what is missing, builds and starts Kestrova Panel Manager.
# Arguments are passed on to the program.
#
# On a machine without a simulator or a board it starts stand-ins, so the
# program has something to talk to: the bundled simulator stand-in when no
# FSUIPC server listens, and one virtual KSV-HIO-128-256 board (with its
# window when there is a display) when no board is attached. The stand-ins
# started here stop when the program exits.
# KESTROVA_NO_STANDINS=1 starts none.
#
# FlightGear: when no FSUIPC server runs and FlightGear answers on its property
# port (fgfs --props=5401; KESTROVA_FG_PORT changes the port), the FlightGear
# bridge (ksv-fgbridge) is started instead of the stand-in. --flightgear (or
# KESTROVA_FLIGHTGEAR=1) starts the bridge even before FlightGear is up; it
# connects when FlightGear comes. KESTROVA_FLIGHTGEAR=0 never starts it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cd "$root"
flightgear="${KESTROVA_FLIGHTGEAR:-auto}"
args=()
for arg in "$@"; do
    if [[ "$arg" == --flightgear ]]; then flightgear=1; else args+=("$arg"); fi
done
set -- "${args[@]+"${args[@]}"}"
fg_port="${KESTROVA_FG_PORT:-5401}"
scripts/install-deps.sh
scripts/build.sh default
bin="$root/build/default/bin"

if [[ -n "${KESTROVA_RUNTIME_DIR:-}" ]]; then
    runtime="$KESTROVA_RUNTIME_DIR"
elif [[ -n "${XDG_RUNTIME_DIR:-}" ]]; then
    runtime="$XDG_RUNTIME_DIR/kestrova"
else
    runtime="/tmp/kestrova-$(id -u)"
fi

has_display() {
    [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" || -n "${QT_QPA_PLATFORM:-}" ]]
}

# True when something accepts connections on the socket (a file alone may be
# left behind by a server that died).
listening() {
    [[ -S "$1" ]] || return 1
    python3 - "$1" <<'EOF' 2>/dev/null
import socket, sys
s = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
s.settimeout(1)
s.connect(sys.argv[1])
EOF
}

# Whether FlightGear's property server answers on the port: 0 it does, 1 nothing
# (or something else) is there, 2 the port is open but no answer came yet.
flightgear_answer() {
    python3 - "$fg_port" <<'EOF' 2>/dev/null
import socket, sys
try:
    s = socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=2)
except OSError:
    sys.exit(1)
s.settimeout(10)  # one answer takes a simulator frame
try:
    s.sendall(b"data\r\nget /sim/version/flightgear\r\n")
    data = b""
    while b"\n" not in data:
        chunk = s.recv(256)
        if not chunk:
            sys.exit(1)
        data += chunk
except socket.timeout:
    sys.exit(2)
except OSError:
    sys.exit(1)
line = data.split(b"\n")[0].strip().decode(errors="replace")
sys.exit(0 if line[:1].isdigit() and "." in line else 1)
EOF
}

# True when FlightGear answers. A FlightGear still loading its scenery takes
# many seconds a frame: while the port is open it is given a minute.
flightgear_listening() {
    local rc i
    for ((i = 0; i < 6; i++)); do
        rc=0
        flightgear_answer || rc=$?
        [[ "$rc" == 2 ]] || return "$rc"
        ((i == 0)) && echo "run.sh: port $fg_port is open but has not answered yet; waiting for FlightGear to finish loading."
    done
    return 1
}

fsuipc_running() {
    listening "$runtime/UIPCMAIN" || listening "$runtime/FS98MAIN"
}

board_attached() {
    local vendor
    for vendor in /sys/bus/usb/devices/*/idVendor; do
        [[ -r "$vendor" ]] || continue
        case "$(cat "$vendor")" in 1fd1 | 07c0) return 0 ;; esac
    done
    local board
    for board in "$runtime"/boards/*; do
        listening "$board" && return 0
    done
    return 1
}

standins=()
stop_standins() {
    local pid
    for pid in "${standins[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${standins[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap stop_standins EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Waits up to 5 s for a stand-in to print "ready" (or to listen).
wait_for() {
    local check="$1" i
    for ((i = 0; i < 50; i++)); do
        "$check" && return 0
        sleep 0.1
    done
    return 1
}

if [[ "${KESTROVA_NO_STANDINS:-0}" != 1 ]]; then
    if ! fsuipc_running; then
        if [[ "$flightgear" == 1 ]] || { [[ "$flightgear" == auto ]] && flightgear_listening; }; then
            echo "run.sh: starting the FlightGear bridge (ksv-fgbridge) for FlightGear on port $fg_port."
            "$bin/ksv-fgbridge" --port "$fg_port" --exit-with-parent &
        else
            echo "run.sh: no FSUIPC server is running; starting the simulator stand-in (ksv-sim)."
            "$bin/ksv-sim" serve --exit-with-parent &
        fi
        standins+=("$!")
        wait_for fsuipc_running || echo "run.sh: the simulator server did not start." >&2
    fi
    if ! board_attached; then
        serial="KSV00001"
        window=()
        has_display && window=(--window)
        echo "run.sh: no board is attached; starting a virtual KSV-HIO-128-256 board ($serial)."
        "$bin/ksv-board" serve "4103:$serial" "${window[@]}" >/dev/null &
        standins+=("$!")
        wait_for board_attached || echo "run.sh: the virtual board did not start." >&2
        echo "run.sh: click its switches in its window, or: $bin/ksv-board press $serial 1"
    fi
    echo "run.sh: set an offset the way a simulator would: $bin/ksv-sim set 0x66C0 Byte 1"
fi

status=0
if has_display; then
    "$bin/kestrova" "$@" || status=$?
else
    "$bin/kestrova" --headless "$@" || status=$?
fi
exit "$status"
