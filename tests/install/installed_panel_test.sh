#!/usr/bin/env bash
# The installed panel: `cmake --install` into a temporary prefix, then the
# installed panel-corvel, started from another folder, reads its INI from a
# temporary XDG_CONFIG_HOME, registers with the installed demo server and draws
# every instrument from the pictures under the prefix.
#   installed_panel_test.sh <build dir> [seconds to fly]
# Needs an X display (the test command's Xvfb); skips (77) without one.
set -uo pipefail
BUILD=$(realpath "$1")
FLY=${2:-8}
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/panel_pixels.sh"

if [ -z "${DISPLAY:-}" ]; then
  echo "SKIP: no X display (run under xvfb-run, as scripts/test.sh does)"
  exit 77
fi
for tool in xdotool import convert; do
  command -v $tool >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

WORK=$(mktemp -d /tmp/panel-installed.XXXXXX)
PIDS=()
cleanup() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; for f in "$WORK"/*.log; do echo "--- $f" >&2; cat "$f" >&2; done; exit 1; }

PREFIX=$WORK/prefix
cmake --install "$BUILD" --prefix "$PREFIX" >"$WORK/install.log" 2>&1 || fail "cmake --install"
for f in bin/panel-corvel bin/iocp-demo share/panel-corvel/fonts.ini share/panel-corvel/ias_dial.jpg \
         share/applications/panel-corvel.desktop share/icons/hicolor/256x256/apps/panel-corvel.png \
         share/doc/panel-corvel/README.md; do
  [ -e "$PREFIX/$f" ] || fail "$f is not installed"
done
[ "$(identify -format '%m %wx%h' "$PREFIX/share/icons/hicolor/256x256/apps/panel-corvel.png")" = "PNG 256x256" ] ||
  fail "the icon is not a 256x256 PNG"
grep -qx 'Exec=panel-corvel' "$PREFIX/share/applications/panel-corvel.desktop" || fail "desktop entry Exec"

# The demo server on a free port (it prints the port it got).
"$PREFIX/bin/iocp-demo" --port 0 >"$WORK/server.log" 2>&1 &
PIDS+=($!)
PORT=
for _ in $(seq 50); do
  PORT=$(grep -oE 'listening on [^ ]*:[0-9]+' "$WORK/server.log" | head -1 | sed 's/.*://')
  [ -n "$PORT" ] && break
  sleep 0.1
done
[ -n "$PORT" ] || fail "the demo server did not start"

mkdir -p "$WORK/config/panel-corvel" "$WORK/elsewhere"
printf '[IOCPSERVER]\nHOST=127.0.0.1\nPORT=%s\n' "$PORT" >"$WORK/config/panel-corvel/panel-corvel.ini"
(cd "$WORK/elsewhere" && XDG_CONFIG_HOME=$WORK/config exec "$PREFIX/bin/panel-corvel") >"$WORK/panel.log" 2>&1 &
PIDS+=($!)
WID=$(timeout 30 xdotool search --sync --onlyvisible --name "Panel Principal Corvel" | head -1)
[ -n "$WID" ] || fail "the panel window did not appear"
grep -qx "panel: configuration $WORK/config/panel-corvel/panel-corvel.ini" "$WORK/panel.log" ||
  fail "the panel did not say it read the INI in XDG_CONFIG_HOME"
sleep 1
xdotool windowfocus --sync "$WID"
xdotool key ctrl+c
for _ in $(seq 100); do
  grep -q 'registered' "$WORK/server.log" && break
  sleep 0.1
done
grep -q 'registered' "$WORK/server.log" || fail "the server got no registration line"
echo "server: $(grep -m1 registered "$WORK/server.log")"
sleep "$FLY"
mkdir -p "$BUILD/test-pictures"
PICTURE=$BUILD/test-pictures/installed_panel.png
import -window "$WID" "$PICTURE" || fail "no screenshot"
echo "installed panel, $FLY s into the demo flight ($PICTURE):"
check_panel_picture "$PICTURE" 0 0 || fail "instruments not drawn"
echo "PASS"
