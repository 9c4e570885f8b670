#!/usr/bin/env bash
# The panel under a Wayland compositor with no X server: weston's headless
# backend (pixman, --debug so that weston-screenshooter may take the screen),
# QT_QPA_PLATFORM=wayland, DISPLAY unset. Every viewer must draw: the picture of
# the screen is checked at the window's place.
#   wayland_panel_test.sh <build dir> <source dir>
# Skips (77) where weston, weston-screenshooter or Qt's Wayland plugin is missing.
set -uo pipefail
BUILD=$(realpath "$1")
SOURCE=$(realpath "$2")
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/panel_test_lib.sh"

for tool in weston weston-screenshooter convert; do
  command -v $tool >/dev/null || skip "$tool is not installed (scripts/install-deps.sh brings it)"
done
unset DISPLAY

start_weston panel-test-$$ --backend=headless-backend.so --use-pixman --debug
export WAYLAND_DISPLAY=$SOCKET

build_tree_panel "$BUILD" "$SOURCE" ""
QT_QPA_PLATFORM=wayland XDG_SESSION_TYPE=wayland "$PANEL" >"$WORK/panel.log" 2>&1 &
PIDS+=($!)
wait_for_wayland_viewers "$WORK/panel.log" || fail "no viewer drew"
sleep 3

# No seat in the headless compositor: the panel is not connected, so the
# instruments show their design state.
(cd "$WORK" && timeout 20 weston-screenshooter) >"$WORK/screenshooter.log" 2>&1 || fail "weston-screenshooter"
mkdir -p "$BUILD/test-pictures"
PICTURE=$BUILD/test-pictures/wayland_panel.png
mv "$WORK"/wayland-screenshot-*.png "$PICTURE" || fail "no screenshot"

# The window: the bounding box of the pure black pixels on the one-colour
# desktop. Its width is the window's; its height may include the part of the
# attitude display that lies above the window (Wayland does not clip a
# subsurface to its parent), so the window's top is counted from the bottom.
read -r W H X Y < <(convert "$PICTURE" -fill white +opaque black -format '%@' info: | tr 'x+' '  ')
[ "$W" = 1634 ] || fail "no panel window of width 1634 on the screen (black box ${W}x$H+$X+$Y)"
Y0=$((Y + H - 899))
echo "panel on Wayland, window at $X,$Y0 ($PICTURE):"
grep ' panel: viewers draw' "$WORK/panel.log"
check_panel_picture "$PICTURE" "$X" "$Y0" || fail "instruments not drawn"
echo "PASS"
