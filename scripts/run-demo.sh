#!/usr/bin/env bash
# Installs what is missing, builds the panel and the demo server (nothing
# else), starts the demo flight server and the panel.
# On a desktop the panel opens on your screen: press "Conectar" (or Ctrl+C in
# the panel window).
# Without a display (no $DISPLAY) the panel runs on a virtual X server, is
# connected automatically, and a screenshot is written to build/panel.png
# every few seconds until you stop it with Ctrl+C.
# Ctrl+C in the terminal, or closing the panel, ends the panel first, then the
# server, then the virtual display.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --demo
bash scripts/build.sh panel iocp-demo

# Each program runs in a session of its own, so that the terminal's Ctrl+C
# reaches only this script, which then ends them in order: a virtual display
# that went first would leave the panel complaining of a broken X connection.
PANEL="" DEMO="" XVFB=""
stop() {
  [ -n "$1" ] && kill "$1" 2>/dev/null || return 0
  wait "$1" 2>/dev/null || true
}
cleanup() {
  trap - EXIT INT TERM
  stop "$PANEL"
  stop "$DEMO"
  stop "$XVFB"
}
trap cleanup EXIT
trap 'cleanup; exit 130' INT
trap 'cleanup; exit 143' TERM

PORT=${IOCP_PORT:-8090}
setsid ./build/iocp-demo --port "$PORT" &
DEMO=$!

if [ -n "${DISPLAY:-}" ]; then
  setsid ./build/panel &
  PANEL=$!
  wait "$PANEL" || true
  PANEL=
  exit 0
fi

# No display: a virtual one, with the software renderer.
exec 3< <(exec setsid Xvfb -displayfd 1 -screen 0 1634x899x24 -nolisten tcp 2>/dev/null)
XVFB=$!
read -r DNUM <&3
export DISPLAY=":$DNUM" LIBGL_ALWAYS_SOFTWARE=1
echo "panel on virtual display $DISPLAY; screenshots in build/panel.png"
setsid ./build/panel &
PANEL=$!
wid=$(timeout 60 xdotool search --sync --name "Panel Principal Corvel" | head -1)
sleep 1
xdotool windowfocus --sync "$wid" && xdotool key ctrl+c || true
while kill -0 "$PANEL" 2>/dev/null; do
  import -window root build/panel.png 2>/dev/null || true
  sleep 5
done
