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
source "$HERE/panel_test_lib.sh"

[ -n "${DISPLAY:-}" ] || skip "no X display (run under xvfb-run, as scripts/test.sh does)"
for tool in xdotool import convert identify; do
  command -v $tool >/dev/null || skip "$tool is not installed"
done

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

start_server "$PREFIX/bin/iocp-demo"

mkdir -p "$WORK/config/panel-corvel" "$WORK/elsewhere"
printf '[IOCPSERVER]\nHOST=127.0.0.1\nPORT=%s\n' "$PORT" >"$WORK/config/panel-corvel/panel-corvel.ini"
(cd "$WORK/elsewhere" && XDG_CONFIG_HOME=$WORK/config exec "$PREFIX/bin/panel-corvel") >"$WORK/panel.log" 2>&1 &
PIDS+=($!)
wait_window $!
grep -q " panel: configuration read from $WORK/config/panel-corvel/panel-corvel.ini$" "$WORK/panel.log" ||
  fail "the panel did not say it read the INI in XDG_CONFIG_HOME"
connect_and_check installed_panel "installed panel"
