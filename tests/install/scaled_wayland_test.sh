#!/usr/bin/env bash
# The panel under a Wayland compositor whose output is scaled: weston's
# headless backend (pixman, --debug for weston-screenshooter) at output scale 1
# and 2, QT_QPA_PLATFORM=wayland, DISPLAY unset. Qt's Wayland client takes the
# output's scale as the windows' device-pixel ratio. No seat: the panel is not
# connected and shows the instruments' start state. The picture at 2, averaged
# back to the size at 1, must match the one at 1 viewer by viewer with the
# tolerance and for the reasons of scaled_panel_test.sh. (Weston 10 scales an
# output by whole numbers only: 1.5 is tested on X.)
#   scaled_wayland_test.sh <build dir> <source dir>
# Skips (77) where weston, weston-screenshooter, ImageMagick or Qt's Wayland
# plugin is missing.
set -uo pipefail
BUILD=$(realpath "$1")
SOURCE=$(realpath "$2")
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/panel_test_lib.sh"

for tool in weston weston-screenshooter convert; do
  command -v $tool >/dev/null || skip "$tool is not installed (scripts/install-deps.sh brings it)"
done
MATCH=$BUILD/tests/install/scaled_picture_match
[ -x "$MATCH" ] || fail "$MATCH is not built"
unset DISPLAY QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_ENABLE_HIGHDPI_SCALING QT_USE_PHYSICAL_DPI QT_FONT_DPI
build_tree_panel "$BUILD" "$SOURCE" ""
PICTURES=$BUILD/test-pictures
mkdir -p "$PICTURES"
cat >"$WORK/weston.ini" <<INI
[core]
idle-time=0
[shell]
panel-position=none
background-color=0xff204060
locking=false
INI

# picture_at SCALE: the panel window on an output of that scale, cut out of
# the screen into $PICTURES/scaled_wayland_SCALE.png.
picture_at() {
  local scale=$1 socket=panel-scaled-$$-$1 weston_pid panel_pid screen w h x y top
  export XDG_RUNTIME_DIR=$WORK/runtime-$scale
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  # The output is 1900 × 1000 logical pixels at every scale.
  weston --backend=headless-backend.so --use-pixman --debug --scale="$scale" --socket="$socket" --width=1900 \
    --height=1000 --config="$WORK/weston.ini" >"$WORK/weston-$scale.log" 2>&1 &
  weston_pid=$!
  PIDS+=($weston_pid)
  for _ in $(seq 100); do
    [ -S "$XDG_RUNTIME_DIR/$socket" ] && break
    sleep 0.1
  done
  [ -S "$XDG_RUNTIME_DIR/$socket" ] || fail "weston did not start at scale $scale"
  WAYLAND_DISPLAY=$socket QT_QPA_PLATFORM=wayland XDG_SESSION_TYPE=wayland "$PANEL" >"$WORK/panel-$scale.log" 2>&1 &
  panel_pid=$!
  PIDS+=($panel_pid)
  for _ in $(seq 300); do
    grep -q ' panel: viewers draw' "$WORK/panel-$scale.log" && break
    grep -q 'Could not find the Qt platform plugin "wayland"' "$WORK/panel-$scale.log" &&
      skip "Qt's Wayland platform plugin is not installed (package qt6-wayland)"
    sleep 0.1
  done
  grep -q ' panel: viewers draw' "$WORK/panel-$scale.log" || fail "no viewer drew at scale $scale"
  sleep 3
  (cd "$WORK" && WAYLAND_DISPLAY=$socket timeout 20 weston-screenshooter) >"$WORK/screenshooter-$scale.log" 2>&1 ||
    fail "weston-screenshooter at scale $scale"
  screen=$WORK/screen-$scale.png
  mv "$WORK"/wayland-screenshot-*.png "$screen" || fail "no screenshot at scale $scale"
  kill "$panel_pid" "$weston_pid"
  wait "$panel_pid" "$weston_pid" 2>/dev/null
  [ "$(identify -format '%wx%h' "$screen")" = "$((1900 * scale))x$((1000 * scale))" ] ||
    fail "the screen at scale $scale is $(identify -format '%wx%h' "$screen")"
  # The window: the bounding box of the pure black pixels on the one-colour
  # desktop, whose height includes the part of the attitude display above the
  # window (a subsurface is not clipped to its parent): the top is counted
  # from the bottom.
  read -r w h x y < <(convert "$screen" -fill white +opaque black -format '%@' info: | tr 'x+' '  ')
  [ "$w" = $((1634 * scale)) ] || fail "no panel window $((1634 * scale)) wide at scale $scale (${w}x$h+$x+$y)"
  top=$((y + h - 899 * scale))
  convert "$screen" -crop "$((1634 * scale))x$((899 * scale))+$x+$top" +repage "$PICTURES/scaled_wayland_$scale.png"
  echo "scale $scale: window at $x,$top of the screen"
}

picture_at 1
picture_at 2
echo "the panel at output scale 2 against 1:"
"$MATCH" "$PICTURES/scaled_wayland_1.png" "$PICTURES/scaled_wayland_2.png" 2 6 0.05 \
  --save "$PICTURES/scaled_wayland_2_at_1.png" \
  IAS=272,64,300,300 CLK=0,240,260,260 ALT=1160,64,360,360 VSI=1160,456,360,360 RMI=272,456,300,300 \
  EADI=576,0,580,452 EHSI=576,456,580,441 TAS=1160,824,361,73 ||
  fail "a viewer at output scale 2 does not look as at 1"
echo "PASS"
