#!/usr/bin/env bash
# Installs what is missing, builds, starts the demo flight server and the panel.
# On a desktop the panel opens on your screen: press "Conectar" (or Ctrl+C).
# Without a display (no $DISPLAY) the panel runs on a virtual X server, is
# connected automatically, and a screenshot is written to build/panel.png
# every few seconds until you stop it with Ctrl+C.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh

PORT=${IOCP_PORT:-8090}
./build/iocp-demo --port "$PORT" &
DEMO=$!
cleanup() { kill "$DEMO" 2>/dev/null || true; [ -n "${XVFB:-}" ] && kill "$XVFB" 2>/dev/null || true; }
trap cleanup EXIT INT TERM

if [ -n "${DISPLAY:-}" ]; then
  ./build/panel
  exit 0
fi

# No display: a virtual one, with the software renderer.
exec 3< <(Xvfb -displayfd 1 -screen 0 1634x899x24 -nolisten tcp 2>/dev/null)
XVFB=$!
read -r DNUM <&3
export DISPLAY=":$DNUM" LIBGL_ALWAYS_SOFTWARE=1
echo "panel on virtual display $DISPLAY; screenshots in build/panel.png"
./build/panel &
PANEL=$!
sleep 2
wid=$(xdotool search --sync --name "Panel Principal Corvel" | head -1)
xdotool windowfocus --sync "$wid" && xdotool key ctrl+c || true
while kill -0 "$PANEL" 2>/dev/null; do
  sleep 5
  import -window root build/panel.png 2>/dev/null || true
done
