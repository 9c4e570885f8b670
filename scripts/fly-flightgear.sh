#!/usr/bin/env bash
# Flies the panel on FlightGear with one command: starts FlightGear with its
# property server at full rate, waits until it answers, then starts the demo
# IOCP server reading it and the panel, connected. Ctrl+C stops all three.
#
#   bash scripts/fly-flightgear.sh [--aircraft c172p] [--airport KSFO] [--on-ground]
#                                  [--fg-port 5401] [--port 8090] [--stop-after SECONDS]
#                                  [-- more fgfs options, e.g. --nav1=109.55]
#
# By default the aircraft starts in the air at 3000 ft, 100 kt, heading 280;
# each of these gives way to the same fgfs option after -- (--runway to
# --heading too), and --on-ground leaves them all out.
# On a desktop FlightGear and the panel open on your screen. Without a display
# (no $DISPLAY) both run on virtual displays, and every 5 s a screenshot of the
# panel goes to build/flightgear-panel.png and one of FlightGear to
# build/flightgear-sim.png. The panel connects to the server its configuration
# names (127.0.0.1:8090 when it has none): name --port there if you change it.
# FlightGear's messages go to build/fgfs.log.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() { sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//'; }

AIRCRAFT=c172p
AIRPORT=KSFO
IN_AIR=1
FG_PORT=5401
PORT=${IOCP_PORT:-8090}
STOP_AFTER=0
FG_EXTRA=()
while [ $# -gt 0 ]; do
  case "$1" in
    --aircraft) AIRCRAFT=${2:?--aircraft wants a name}; shift 2 ;;
    --airport) AIRPORT=${2:?--airport wants an ICAO code}; shift 2 ;;
    --on-ground) IN_AIR=0; shift ;;
    --fg-port) FG_PORT=${2:?--fg-port wants a number}; shift 2 ;;
    --port) PORT=${2:?--port wants a number}; shift 2 ;;
    --stop-after) STOP_AFTER=${2:?--stop-after wants seconds}; shift 2 ;;
    --) shift; FG_EXTRA=("$@"); break ;;
    -h|--help) usage; exit 0 ;;
    *) echo "fly-flightgear: unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
done
for n in "$FG_PORT" "$PORT" "$STOP_AFTER"; do
  [[ "$n" =~ ^[0-9]+$ ]] || { echo "fly-flightgear: not a number: $n" >&2; exit 2; }
done

FGFS=${FGFS:-/usr/games/fgfs}
if [ ! -x "$FGFS" ]; then
  FGFS=$(command -v fgfs || true)
fi
if [ -z "$FGFS" ]; then
  cat >&2 <<'EOF'
fly-flightgear: FlightGear is not installed (no /usr/games/fgfs). On Debian or Ubuntu:
  sudo apt-get install --no-install-recommends flightgear
(about 1.3 GB to download; the package brings the c172p and the ufo). Or set FGFS to its path.
EOF
  exit 1
fi

bash scripts/install-deps.sh
B=${BUILD_DIR:-build}
[ -f "$B/CMakeCache.txt" ] || cmake --preset release -B "$B" >/dev/null
cmake --build "$B" -j"$(nproc)" --target panel iocp-demo

HEADLESS=0
[ -z "${DISPLAY:-}" ] && HEADLESS=1
FG_LOG="$B/fgfs.log"
FG_GROUP="" DEMO="" PANEL="" FG_XVFB="" PANEL_XVFB=""

# Stops everything this script started: the panel, the server, FlightGear's
# whole process group (its D-Bus session, its virtual display), the virtual
# displays; each by its own process id.
cleanup() {
  local status=${1:-0}
  trap '' INT TERM
  trap - EXIT
  [ -n "$PANEL" ] && kill "$PANEL" 2>/dev/null || true
  [ -n "$DEMO" ] && kill "$DEMO" 2>/dev/null || true
  if [ -n "$FG_GROUP" ] && kill -0 -- "-$FG_GROUP" 2>/dev/null; then
    echo "fly-flightgear: stopping FlightGear"
    kill -TERM -- "-$FG_GROUP" 2>/dev/null || true
    for _ in $(seq 1 20); do
      kill -0 -- "-$FG_GROUP" 2>/dev/null || break
      sleep 0.5
    done
    kill -KILL -- "-$FG_GROUP" 2>/dev/null || true
  fi
  for pid in "$PANEL_XVFB" "$FG_XVFB"; do
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  done
  wait 2>/dev/null || true
  exit "$status"
}
trap 'cleanup 130' INT
trap 'cleanup 143' TERM
trap 'cleanup $?' EXIT

# A virtual X display: sets DISPLAY_NUMBER and XVFB_PID.
start_xvfb() {
  local fd
  exec {fd}< <(exec Xvfb -displayfd 1 -screen 0 "$1" -nolisten tcp 2>/dev/null)
  XVFB_PID=$!
  read -r -t 30 DISPLAY_NUMBER <&"$fd" || { echo "fly-flightgear: Xvfb did not start" >&2; exit 1; }
}

# Waits in a way that lets Ctrl+C through at once.
pause() { sleep "$1" & wait $! || true; }

# FlightGear in a process group of its own, so that all it starts goes with it.
FG_ARGS=(--aircraft="$AIRCRAFT" --airport="$AIRPORT"
         --telnet=socket,bi,60,127.0.0.1,"$FG_PORT",tcp
         --timeofday=noon --disable-real-weather-fetch --disable-ai-traffic)
# The default start, each part unless the options after -- give their own.
given() {
  local name
  for name in "$@"; do
    for arg in "${FG_EXTRA[@]}"; do
      [[ "$arg" == "$name" || "$arg" == "$name="* ]] && return 0
    done
  done
  return 1
}
given --on-ground && IN_AIR=0
if [ "$IN_AIR" = 1 ]; then
  FG_ARGS+=(--in-air)
  given --altitude || FG_ARGS+=(--altitude=3000)
  given --vc --mach || FG_ARGS+=(--vc=100)
  given --heading --runway || FG_ARGS+=(--heading=280)
fi
FG_ENV=()
if [ "$HEADLESS" = 1 ]; then
  # Small and plain: the software renderer draws every frame on the processor.
  start_xvfb 640x480x24
  FG_XVFB=$XVFB_PID
  FG_DISPLAY=":$DISPLAY_NUMBER"
  FG_ENV=(DISPLAY="$FG_DISPLAY" LIBGL_ALWAYS_SOFTWARE=1)
  FG_ARGS+=(--geometry=320x240 --disable-sound --disable-splash-screen --fog-fastest --disable-clouds
            --disable-terrasync)
fi
FG_CMD=(env "${FG_ENV[@]}" "$FGFS" "${FG_ARGS[@]}" "${FG_EXTRA[@]}")
# FlightGear wants a D-Bus session: a private one when there is none.
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && command -v dbus-run-session >/dev/null; then
  FG_CMD=(dbus-run-session -- "${FG_CMD[@]}")
fi
echo "fly-flightgear: starting FlightGear ($AIRCRAFT at $AIRPORT), property server on 127.0.0.1:$FG_PORT;" \
     "its messages in $FG_LOG"
setsid "${FG_CMD[@]}" >"$FG_LOG" 2>&1 </dev/null &
FG_GROUP=$!

# FlightGear answers once its scenery is loaded: 20-45 s, minutes on a busy machine.
echo "fly-flightgear: waiting for FlightGear to answer (20-45 s, longer on a busy machine)"
SECONDS=0
until { exec 3<>"/dev/tcp/127.0.0.1/$FG_PORT"; } 2>/dev/null &&
      printf 'data\r\nget /sim/sceneryloaded\r\n' >&3 &&
      IFS= read -r -t 10 answer <&3 && [ "${answer%$'\r'}" = true ]; do
  { exec 3<&- 3>&-; } 2>/dev/null || true
  if ! kill -0 "$FG_GROUP" 2>/dev/null; then
    echo "fly-flightgear: FlightGear ended; the end of $FG_LOG:" >&2
    tail -n 15 "$FG_LOG" >&2
    exit 1
  fi
  if [ "$SECONDS" -ge 900 ]; then
    echo "fly-flightgear: FlightGear did not answer within 15 minutes; see $FG_LOG" >&2
    exit 1
  fi
  pause 2
done
{ exec 3<&- 3>&-; } 2>/dev/null || true
echo "fly-flightgear: FlightGear answers after $SECONDS s"

./"$B"/iocp-demo --port "$PORT" --flightgear "127.0.0.1:$FG_PORT" &
DEMO=$!

PANEL_SHOT="$B/flightgear-panel.png"
SIM_SHOT="$B/flightgear-sim.png"
if [ "$HEADLESS" = 1 ]; then
  start_xvfb 1634x899x24
  PANEL_XVFB=$XVFB_PID
  PANEL_DISPLAY=":$DISPLAY_NUMBER"
  DISPLAY="$PANEL_DISPLAY" LIBGL_ALWAYS_SOFTWARE=1 ./"$B"/panel &
  PANEL=$!
  FIND=(--name "Panel Principal Corvel")  # alone on its display
else
  PANEL_DISPLAY=$DISPLAY
  ./"$B"/panel &
  PANEL=$!
  FIND=(--all --pid "$PANEL" --name "Panel Principal Corvel")  # both, not either
fi
# Connect, as Ctrl+C in the panel's window does.
connected=0
if command -v xdotool >/dev/null; then
  wid=$(DISPLAY="$PANEL_DISPLAY" timeout 30 xdotool search --sync "${FIND[@]}" 2>/dev/null | head -1 || true)
  if [ -n "$wid" ]; then
    pause 1
    DISPLAY="$PANEL_DISPLAY" xdotool windowfocus --sync "$wid" key ctrl+c 2>/dev/null && connected=1
  fi
fi
[ "$connected" = 1 ] || echo "fly-flightgear: press \"Conectar\" in the panel (or Ctrl+C in its window)"
if [ "$HEADLESS" = 1 ]; then
  echo "fly-flightgear: flying; every 5 s a screenshot in $PANEL_SHOT (panel) and $SIM_SHOT (FlightGear);" \
       "Ctrl+C stops all"
else
  echo "fly-flightgear: flying; Ctrl+C here stops FlightGear, the server and the panel"
fi

# Until Ctrl+C, or until one of the three ends.
SECONDS=0
while kill -0 "$PANEL" 2>/dev/null && kill -0 "$DEMO" 2>/dev/null && kill -0 "$FG_GROUP" 2>/dev/null; do
  pause 5
  if [ "$HEADLESS" = 1 ]; then
    DISPLAY="$PANEL_DISPLAY" import -window root "$PANEL_SHOT" 2>/dev/null || true
    # FlightGear's window alone: it is smaller than its display.
    fg_window=$(DISPLAY="$FG_DISPLAY" xdotool search --name FlightGear 2>/dev/null | head -1 || true)
    DISPLAY="$FG_DISPLAY" import -window "${fg_window:-root}" "$SIM_SHOT" 2>/dev/null || true
  fi
  if [ "$STOP_AFTER" -gt 0 ] && [ "$SECONDS" -ge "$STOP_AFTER" ]; then
    echo "fly-flightgear: $STOP_AFTER s flown, stopping"
    exit 0
  fi
done
kill -0 "$FG_GROUP" 2>/dev/null || echo "fly-flightgear: FlightGear ended"
kill -0 "$DEMO" 2>/dev/null || echo "fly-flightgear: the server ended"
kill -0 "$PANEL" 2>/dev/null || echo "fly-flightgear: the panel ended"
