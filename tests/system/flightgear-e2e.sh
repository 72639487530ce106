#!/usr/bin/env bash
# End to end against a real FlightGear: installs Debian's flightgear when it
# is missing (about 2.6 GB), starts fgfs with the default Cessna on a private
# Xvfb display and a free property port, then runs the FlightGear road test
# (kestrova --headless, a ksv-board display board and ksv-fgbridge) against it:
# gear, taxi-light LED, parking brake, and COM1 on a 7-segment display.
#   tests/system/flightgear-e2e.sh [BIN_DIR]   (./test.sh flightgear runs it)
# FG_E2E_STARTUP (seconds, default 300) bounds the wait for fgfs to answer.
# FG_E2E_SCREENSHOT=FILE.png saves FlightGear beside a board window afterwards.
# FG_E2E_BENCH=1 then measures the bridge's latencies against this FlightGear
# with fgbridge_bench (KESTROVA_FG_BENCH_ITERATIONS rounds each, default 20).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
bin="${1:-$root/build/default/bin}"
tests="$(cd "$bin/.." && pwd)/tests"
fgfs=/usr/games/fgfs

say() { echo "flightgear-e2e: $*"; }

if [[ ! -x "$fgfs" ]] || ! command -v dbus-run-session >/dev/null; then
    say "installing Debian's flightgear (about 2.6 GB) and a D-Bus session launcher"
    sudo=()
    [[ "$(id -u)" == 0 ]] || sudo=(sudo)
    for attempt in 1 2 3 4 5 6; do
        # Another apt may hold the dpkg lock for a while.
        "${sudo[@]}" apt-get install -y flightgear dbus-daemon && break
        [[ "$attempt" == 6 ]] && { say "could not install flightgear"; exit 1; }
        sleep 20
    done
fi
for tool in Xvfb dbus-run-session python3; do
    command -v "$tool" >/dev/null || { say "$tool is missing"; exit 1; }
done

work="$(mktemp -d)"
xvfb_pid=""
fg_pid=""
cleanup() {
    # fgfs runs in a session of its own: its whole process group goes.
    [[ -n "$fg_pid" ]] && kill -TERM -- "-$fg_pid" 2>/dev/null || true
    [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true
    sleep 2
    [[ -n "$fg_pid" ]] && kill -KILL -- "-$fg_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

display=""
for n in $(seq 91 150); do
    [[ -e "/tmp/.X$n-lock" || -e "/tmp/.X11-unix/X$n" ]] && continue
    display=":$n"
    break
done
[[ -n "$display" ]] || { say "no free X display number"; exit 1; }
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!

port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
mkdir -m 0700 "$work/xdg" "$work/home"
say "starting fgfs on $display, property port $port (log: $work/fgfs.log)"
DISPLAY="$display" XDG_RUNTIME_DIR="$work/xdg" HOME="$work/home" setsid dbus-run-session -- "$fgfs" \
    --aircraft=c172p --airport=KSFO --timeofday=noon --props="$port" --disable-sound --disable-splash-screen \
    --disable-ai-traffic --disable-random-objects --disable-terrasync --fog-fastest --geometry=320x240 \
    --launcher=false >"$work/fgfs.log" 2>&1 &
fg_pid=$!

# The answer of FlightGear's property server to one get; empty when none.
ask() {
    python3 - "$port" "$1" <<'EOF' 2>/dev/null || true
import socket, sys
s = socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=2)
s.settimeout(20)
s.sendall(("data\r\nget %s\r\n" % sys.argv[2]).encode())
data = b""
while b"\n" not in data:
    chunk = s.recv(256)
    if not chunk:
        break
    data += chunk
print(data.split(b"\n")[0].strip().decode(errors="replace"))
EOF
}

deadline=$((SECONDS + ${FG_E2E_STARTUP:-300}))
version=""
until [[ "$version" =~ ^[0-9]+\. ]]; do
    if ((SECONDS > deadline)) || ! kill -0 "$fg_pid" 2>/dev/null; then
        say "fgfs did not answer on port $port; the end of its log:"
        tail -20 "$work/fgfs.log" || true
        exit 1
    fi
    sleep 3
    version="$(ask /sim/version/flightgear)"
done
say "FlightGear $version answers after ${SECONDS}s, aircraft $(ask /sim/aircraft)"
# Let the aircraft settle on the runway before the run.
sleep 10
say "frame rate $(ask /sim/frame-rate) per second"

status=0
KESTROVA_FG_E2E_PORT="$port" "$tests/flightgear_system_tests" || status=$?
say "frame rate after the run $(ask /sim/frame-rate) per second"
if [[ -n "${FG_E2E_BENCH:-}" ]]; then
    if [[ -x "$bin/fgbridge_bench" ]]; then
        say "latencies against this FlightGear: KESTROVA_FG_PORT=$port fgbridge_bench"
        KESTROVA_FG_PORT="$port" "$bin/fgbridge_bench" || say "fgbridge_bench failed"
    else
        say "no $bin/fgbridge_bench to measure with"
    fi
fi
if [[ -n "${FG_E2E_SCREENSHOT:-}" ]] && command -v xwd >/dev/null && command -v xdotool >/dev/null; then
    # A board window beside FlightGear's, the root window saved as PNG.
    mkdir -m 0700 "$work/shot"
    DISPLAY="$display" KESTROVA_RUNTIME_DIR="$work/shot" "$bin/ksv-board" serve 4103:KSV00001 --window >/dev/null 2>&1 &
    board_pid=$!
    sleep 5
    DISPLAY="$display" xdotool search --name "ksv-board KSV00001" windowmove 0 0 || true
    DISPLAY="$display" xdotool search --name "FlightGear" windowmove 525 0 windowsize 480 360 || true
    KESTROVA_RUNTIME_DIR="$work/shot" "$bin/ksv-board" press KSV00001 1 >/dev/null || true
    sleep 5
    DISPLAY="$display" xwd -root -silent >"$work/shot.xwd"
    kill "$board_pid" 2>/dev/null || true
    # The test's result stands whether or not the picture works out.
    if python3 - "$work/shot.xwd" "$FG_E2E_SCREENSHOT" <<'EOF'
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
head = struct.unpack(">25I", data[:100])
size, width, height, order, stride, colours = head[0], head[4], head[5], head[7], head[12], head[19]
if stride < width * 4:
    sys.exit("xwd: not 32 bits a pixel")
start = size + colours * 12
w, h = min(width, 1010), min(height, 520)
rows = []
for y in range(h):
    line = data[start + y * stride:start + y * stride + w * 4]
    row = bytearray(b"\0")
    for x in range(w):
        p = line[x * 4:x * 4 + 4]
        row += bytes((p[2], p[1], p[0]) if order == 0 else (p[1], p[2], p[3]))
    rows.append(bytes(row))
def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b"")
open(sys.argv[2], "wb").write(png)
EOF
    then
        say "screenshot: $FG_E2E_SCREENSHOT"
    else
        say "no screenshot"
    fi
fi
exit "$status"
