#!/usr/bin/env bash
# The panel on a scaled desktop: Qt's scale factor (QT_SCALE_FACTOR) 1.5 and 2
# against 1, on an X server of its own whose screen holds the window at scale 2.
#
# At each scale the panel, with second viewers of the IAS and the EHSI, gets
# the same fixed values from the demo server, and three pictures of its window
# are taken: flying; in layout mode; and after the IAS viewer has been dragged
# by (-100, -30) logical pixels, the mouse moved by scale times as many screen
# pixels. Then once more at 2 as an X desktop scales it, by its resources
# (Xft.dpi 192), flying only. Each picture at 1.5 and 2, averaged back to the
# size at scale 1, must match the one at scale 1 viewer by viewer
# (scaled_picture_match):
#   - the mean over blocks of 4 × 4 pixels of the largest channel difference of
#     their averages at most 6 (of 255), and
#   - at most 5 % of the pixels differing by over a quarter of the range.
# Why not 0: along every edge the pictures differ by up to a pixel, as the
# larger picture is smoothed at its own pixels, its glyphs are rasterised at
# the larger size and the dials' pictures are sampled at more of their texels.
# Measured here, the worst viewer at 1.5 or 2 differs by 4.3 in the blocks and
# 3.1 % in the pixels, layout mode's banner (Qt's text) by 2.1 and 3.8 %;
# dials drawn at the wrong size (a projection from the size in device pixels
# draws each at 1 / scale of its size) differ by 7.4 to 76 in the blocks.
#
#   scaled_panel_test.sh <build dir> <source dir>
# Skips (77) where Xvfb, xdotool, xprop or ImageMagick is missing.
set -uo pipefail
BUILD=$(realpath "$1")
SOURCE=$(realpath "$2")
HERE=$(cd "$(dirname "$0")" && pwd)

for tool in Xvfb xdotool xprop import compare; do
  command -v $tool >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
if [ -z "${SCALED_PANEL_SCREEN:-}" ]; then
  # The window is 1634 × 899 logical pixels: 3268 × 1798 at scale 2. The
  # server keeps the resources set below while no client is connected.
  exec bash "$HERE/../support/own_x_server.sh" 3300x1850 env SCALED_PANEL_SCREEN=1 bash "$0" "$@"
fi

source "$HERE/panel_test_lib.sh"
MATCH=$BUILD/tests/install/scaled_picture_match
[ -x "$MATCH" ] || fail "$MATCH is not built"
unset QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_ENABLE_HIGHDPI_SCALING QT_USE_PHYSICAL_DPI QT_FONT_DPI
export QT_QPA_PLATFORM=xcb

start_server "$BUILD/iocp-demo" --script "$HERE/scaled_panel_values.txt"
build_tree_panel "$BUILD" "$SOURCE" "[IOCPSERVER]\nPORT=$PORT\n[IAS]\nDUAL=1\n[EHSI]\nDUAL=1\n"
PICTURES=$BUILD/test-pictures
mkdir -p "$PICTURES"

# device LOGICAL: the screen pixels of a logical length at scale $SCALE.
device() { awk -v a="$1" -v s="$SCALE" 'BEGIN { printf "%d", a * s + (a < 0 ? -0.5 : 0.5) }'; }

# shoot NAME: a picture of the panel window, $PICTURES/scaled_panel_NAME_$LABEL.png.
shoot() {
  local picture=$PICTURES/scaled_panel_$1_$LABEL.png size
  import -window "$WID" "$picture" || fail "no screenshot"
  size=$(identify -format '%wx%h' "$picture")
  [ "$size" = "$(device 1634)x$(device 899)" ] || fail "the window is $size at scale $SCALE"
}

# run_at_scale [flying]: the panel at $SCALE (by QT_SCALE_FACTOR when set,
# else by the X resources), pictures named $LABEL: connected, then in layout
# mode, then after the drag; with "flying", the first only.
run_at_scale() {
  local before pid from_x from_y i
  before=$(grep -c ' registered' "$WORK/server.log")
  "$PANEL" >"$WORK/panel-$LABEL.log" 2>&1 &
  pid=$!
  PIDS+=($pid)
  wait_window $pid
  sleep 1
  # The pointer on the window's bare background: X gives a key to the window
  # under the pointer inside the focus window.
  for i in $(seq 5); do
    xdotool mousemove --window "$WID" 3 50
    xdotool windowfocus --sync "$WID"
    xdotool key ctrl+c
    sleep 1
    [ "$(grep -c ' registered' "$WORK/server.log")" -gt "$before" ] && break
  done
  [ "$(grep -c ' registered' "$WORK/server.log")" -gt "$before" ] || fail "no registration at scale $SCALE"
  sleep 3
  shoot view
  if [ "${1:-}" = flying ]; then
    kill "$pid"
    wait "$pid" 2>/dev/null
    return
  fi
  xdotool key ctrl+e
  sleep 1
  shoot layout
  # From the middle of the IAS viewer (272, 64, 300 × 300).
  eval "$(xdotool getwindowgeometry --shell "$WID")"
  from_x=$((X + $(device 422)))
  from_y=$((Y + $(device 214)))
  xdotool mousemove $from_x $from_y
  sleep 0.2
  xdotool mousedown 1
  for i in 1 2 3 4 5; do
    xdotool mousemove $((from_x + $(device $((-20 * i))))) $((from_y + $(device $((-6 * i)))))
    sleep 0.1
  done
  xdotool mouseup 1
  sleep 1
  shoot drag
  kill "$pid"
  wait "$pid" 2>/dev/null
}

for SCALE in 1 1.5 2; do
  LABEL=$SCALE
  QT_SCALE_FACTOR=$SCALE run_at_scale
done
xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER $'Xft.dpi:\t192\n' || fail "xprop"
SCALE=2
LABEL=xft2
run_at_scale flying
for LABEL in 1 1.5 2 xft2; do
  grep -q ' panel: viewers draw' "$WORK/panel-$LABEL.log" || fail "no viewer drew at scale $LABEL"
done

# The drag moved the IAS viewer at all (at scale 1).
moved=$(compare -metric AE "$PICTURES/scaled_panel_layout_1.png" "$PICTURES/scaled_panel_drag_1.png" null: 2>&1)
[ "${moved%% *}" -gt 20000 ] 2>/dev/null || fail "the drag did not move the IAS viewer ($moved pixels changed)"

# Regions in logical pixels: main viewers (EADI's top is above the window),
# the second viewers (their left is the main viewer's plus 817, half the
# window's width), and layout mode's banner in the lower-left corner.
OTHERS="CLK=0,240,260,260 ALT=1160,64,360,360 VSI=1160,456,360,360 RMI=272,456,300,300 EADI=576,0,580,452
        EHSI=576,456,580,441 TAS=1160,824,361,73 EHSI2=1393,456,241,441"
VIEW="IAS=272,64,300,300 IAS2=1089,64,300,300 $OTHERS"
DRAGGED="IAS=172,34,300,300 IAS2=989,34,300,300 $OTHERS"
BANNER="BANNER=0,779,540,120"
failed=0
for run in "1.5 1.5 view layout drag" "2 2 view layout drag" "xft2 2 view"; do
  read -r LABEL SCALE kinds <<<"$run"
  for kind in $kinds; do
    regions=$VIEW
    [ $kind = layout ] && regions="$VIEW $BANNER"
    [ $kind = drag ] && regions="$DRAGGED $BANNER"
    echo "$kind at scale $SCALE ($LABEL) against scale 1:"
    # shellcheck disable=SC2086
    "$MATCH" "$PICTURES/scaled_panel_${kind}_1.png" "$PICTURES/scaled_panel_${kind}_$LABEL.png" "$SCALE" 6 0.05 \
      --save "$PICTURES/scaled_panel_${kind}_${LABEL}_at_1.png" $regions || failed=1
  done
done
[ $failed = 0 ] || fail "a viewer at scale 1.5 or 2 does not look as at scale 1"
echo "PASS"
