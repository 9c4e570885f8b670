#!/usr/bin/env bash
# Screenshot of the whole panel flying the demo flight, without a display:
#   bash scripts/screenshot.sh [seconds into the flight] [output.png] [extra ini lines]
# DEMO_ARGS passes options to iocp-demo, e.g. DEMO_ARGS="--flightgear 127.0.0.1:5401".
# Needs build/panel and build/iocp-demo (bash scripts/build.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
WAIT=${1:-60}
OUT=$(realpath -m "${2:-build/panel.png}")
EXTRA=${3:-}
ROOT=$(pwd)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
B=${BUILD_DIR:-build}
cp "$B/panel" "$WORK/panel"
# A copy outside the build folder finds its pictures beside it.
ln -s "$ROOT/assets" "$WORK/assets"
PORT=$(( 20000 + RANDOM % 20000 ))
printf '[IOCPSERVER]\nPORT=%s\n%b\n' "$PORT" "$EXTRA" > "$WORK/panel.ini"
cat > "$WORK/inner.sh" <<INNER
set -u
export LIBGL_ALWAYS_SOFTWARE=1
"$ROOT/$B/iocp-demo" --port $PORT ${DEMO_ARGS:-} >"$WORK/demo.log" 2>&1 &
D=\$!
"$WORK/panel" 2>"$WORK/panel.log" &
P=\$!
wid=\$(xdotool search --sync --name "Panel Principal Corvel" | head -1)
sleep 1
xdotool windowfocus --sync "\$wid"
xdotool key ctrl+c
sleep $WAIT
import -window root "$OUT"
kill \$P 2>/dev/null; sleep 0.5; kill \$D 2>/dev/null
wait 2>/dev/null
INNER
xvfb-run -a -s "-screen 0 1634x899x24 -nolisten tcp" bash "$WORK/inner.sh"
echo "screenshot: $OUT"
