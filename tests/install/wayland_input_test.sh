#!/usr/bin/env bash
# The panel's input as a Wayland client: weston runs with its X11 backend in
# the test command's Xvfb (so it has a pointer and a keyboard that xdotool
# drives), the panel runs with QT_QPA_PLATFORM=wayland and no DISPLAY. A right
# click on a viewer opens the menu there; Ctrl+C starts the session, which
# registers with the demo server.
#   wayland_input_test.sh <build dir> <source dir>
# Skips (77) without an X display, weston, xdotool or Qt's Wayland plugin.
set -uo pipefail
BUILD=$(realpath "$1")
SOURCE=$(realpath "$2")
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/panel_test_lib.sh"

[ -n "${DISPLAY:-}" ] || skip "no X display for weston's X11 backend (run under xvfb-run, as scripts/test.sh does)"
for tool in weston xdotool import convert; do
  command -v $tool >/dev/null || skip "$tool is not installed (scripts/install-deps.sh brings it)"
done

# Weston's output lies at the top left corner of the X screen.
start_weston panel-input-$$ --backend=x11-backend.so --use-pixman

start_server "$BUILD/iocp-demo"
build_tree_panel "$BUILD" "$SOURCE" "[IOCPSERVER]\nPORT=$PORT\n"
(unset DISPLAY; WAYLAND_DISPLAY=$SOCKET QT_QPA_PLATFORM=wayland XDG_SESSION_TYPE=wayland exec "$PANEL") \
  >"$WORK/panel.log" 2>&1 &
PIDS+=($!)
wait_for_wayland_viewers "$WORK/panel.log" || true
grep -q ' panel: viewers draw .* into Wayland subsurfaces' "$WORK/panel.log" || fail "no viewer drew on Wayland"
sleep 2

# weston's X11 backend takes its pointer's place from X when the pointer
# enters its window, and then moves it by the distances X reports: X's pointer
# leaves and enters again, so that both are at one place (here a corner of
# weston's desktop, away from the window).
xdotool mousemove 1910 1070
sleep 0.3
xdotool mousemove 1890 990
sleep 0.5

# The window: the largest box of pure black pixels on weston's one-colour
# desktop (see wayland_panel_test.sh), where weston's pointer lies too.
import -window root "$WORK/before.png" || fail "no screenshot"
read -r W H X Y < <(window_box "$WORK/before.png" 1900 1000)
[ "$W" = 1634 ] || fail "no panel window of width 1634 on the screen (black box ${W}x$H+$X+$Y)"
Y0=$((Y + H - 899))

# Right click on the middle of the airspeed viewer: the menu opens below and
# right of the pointer, light where the dial is mostly black.
CX=$((X + 272 + 150)); CY=$((Y0 + 64 + 150))
xdotool mousemove "$CX" "$CY"
sleep 0.5
xdotool click 3
sleep 1.5
mkdir -p "$BUILD/test-pictures"
import -window root "$BUILD/test-pictures/wayland_menu.png" || fail "no screenshot"
before=$(lit_share "$WORK/before.png" $((CX + 8)) $((CY + 8)) 100 30)
after=$(lit_share "$BUILD/test-pictures/wayland_menu.png" $((CX + 8)) $((CY + 8)) 100 30)
echo "right click on the airspeed viewer: lit share below the pointer $before before, $after after"
awk -v b="$before" -v a="$after" 'BEGIN { exit !(a >= 0.7 && a - b >= 0.3) }' ||
  fail "no menu after a right click on a viewer ($BUILD/test-pictures/wayland_menu.png)"
xdotool key Escape
sleep 0.5

# Ctrl+C with the panel window focused (a left click on its black background).
xdotool mousemove $((X + 150)) $((Y0 + 120)) click 1
sleep 0.5
xdotool key ctrl+c
wait_registered
echo "PASS"
