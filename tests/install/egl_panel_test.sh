#!/usr/bin/env bash
# The panel on X11 through Qt's EGL path (QT_XCB_GL_INTEGRATION=xcb_egl), where
# the viewers draw into Qt's own EGL window surfaces instead of GLX drawables
# of their own: it registers with the demo server and draws every instrument.
#   egl_panel_test.sh <build dir> <source dir> [seconds to fly]
# Needs an X display (the test command's Xvfb); skips (77) without one or
# without Qt's EGL integration for xcb.
set -uo pipefail
BUILD=$(realpath "$1")
SOURCE=$(realpath "$2")
FLY=${3:-8}
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/panel_test_lib.sh"

[ -n "${DISPLAY:-}" ] || skip "no X display (run under xvfb-run, as scripts/test.sh does)"
for tool in xdotool import convert; do
  command -v $tool >/dev/null || skip "$tool is not installed"
done

start_server "$BUILD/iocp-demo"
build_tree_panel "$BUILD" "$SOURCE" "[IOCPSERVER]\nPORT=$PORT\n"
QT_QPA_PLATFORM=xcb QT_XCB_GL_INTEGRATION=xcb_egl "$PANEL" >"$WORK/panel.log" 2>&1 &
PIDS+=($!)
wait_window $!
for _ in $(seq 100); do
  grep -q ' panel: viewers draw' "$WORK/panel.log" && break
  sleep 0.1
done
if grep -qiE 'could not (load|initialize) .*egl|failed to load.*xcb_egl' "$WORK/panel.log"; then
  skip "Qt's xcb_egl integration is not available: $(grep -iE 'egl' "$WORK/panel.log" | head -1)"
fi
# Through EGL, no GLX drawables: the viewers draw into Qt's window surfaces.
grep -q " panel: viewers draw with .* into native child windows through Qt's window surfaces" "$WORK/panel.log" ||
  fail "the viewers did not take Qt's window surfaces (EGL path)"
connect_and_check egl_panel "panel through xcb_egl"
