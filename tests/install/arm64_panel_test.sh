#!/usr/bin/env bash
# The arm64 panel, run as aarch64 code under qemu-user on this machine's X
# server: fed by the arm64 demo server with fixed values (the scaled-panel
# test's), it connects by itself ([IOCPSERVER] CONNECT=1, no key pressed),
# registers and draws every viewer, and its picture matches the amd64 panel's
# picture of the same values viewer by viewer (scaled_picture_match at ratio 1).
#
# Renderers: Mesa's softpipe for the arm64 panel, llvmpipe for the amd64 one.
# Under qemu-user llvmpipe's generated code is emulated too: the panel drew
# with it here, but the GL picture tests (test_standard_pictures) crashed in
# it with a segmentation fault; softpipe, plain C, draws the same under qemu as
# on the processor it was built for. ARM64_GALLIUM_DRIVER=llvmpipe tries the other.
#
# Tolerance, per viewer and for the whole window: the mean over blocks of 4 × 4
# pixels of the largest channel difference of their averages at most 1 (of
# 255), and at most 0.3 % of the pixels differing by over a quarter of the
# range. Why not 0: softpipe and llvmpipe round texture filtering and edges
# differently. Measured here: softpipe against llvmpipe at most 0.15 in the
# blocks and 0.08 % of the pixels (the attitude display, whose horizon is one
# long edge), llvmpipe under qemu against llvmpipe 0.29 and 0.00 %; the arm64
# panel fed 5 kt more airspeed differs in the airspeed viewer by 1.05 and
# 0.53 %, and fails. Both pictures are taken once they stopped changing (two
# pictures a second apart the same).
#
#   arm64_panel_test.sh <arm64 build dir> <amd64 build dir> <source dir>
# Needs an X display (run it under own_x_server.sh); skips (77) without one.
set -uo pipefail
ARM_BUILD=$(realpath "$1")
HOST_BUILD=$(realpath "$2")
SOURCE=$(realpath "$3")
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/panel_test_lib.sh"

MAX_BLOCKS=1
MAX_PIXELS=0.003
ARM64_GALLIUM_DRIVER=${ARM64_GALLIUM_DRIVER:-softpipe}

[ -n "${DISPLAY:-}" ] || skip "no X display (run under tests/support/own_x_server.sh)"
for tool in xdotool import compare file; do
  command -v $tool >/dev/null || skip "$tool is not installed"
done
MATCH=$HOST_BUILD/tests/install/scaled_picture_match
for f in "$ARM_BUILD/panel" "$ARM_BUILD/iocp-demo" "$HOST_BUILD/panel" "$HOST_BUILD/iocp-demo" "$MATCH"; do
  [ -x "$f" ] || fail "$f is not built"
done
for f in "$ARM_BUILD/panel" "$ARM_BUILD/iocp-demo"; do
  file -b "$f" | grep -q 'ARM aarch64' || fail "$f is not an aarch64 program: $(file -b "$f")"
done
export QT_QPA_PLATFORM=xcb LIBGL_ALWAYS_SOFTWARE=1
PICTURES=$ARM_BUILD/test-pictures
mkdir -p "$PICTURES"

# wait_still PNG: pictures of the window $WID a second apart until two are the
# same (at most 120 s); the last one is PNG.
wait_still() {
  local i changed
  import -window "$WID" "$WORK/still-a.png" || fail "no screenshot"
  for i in $(seq 120); do
    sleep 1
    import -window "$WID" "$WORK/still-b.png" || fail "no screenshot"
    changed=$(compare -metric AE "$WORK/still-a.png" "$WORK/still-b.png" null: 2>&1)
    if [ "$changed" = 0 ]; then
      mv "$WORK/still-b.png" "$1"
      return 0
    fi
    mv "$WORK/still-b.png" "$WORK/still-a.png"
  done
  fail "the picture was still changing after 120 s"
}

# fly NAME BUILD [VARIABLE=VALUE...]: that build's demo server with the fixed
# values and its panel (with those variables), which connects by itself; once
# registered and still, its picture is $PICTURES/arm64_panel_NAME.png. Says how
# long the panel took to its window, its registration and the still picture.
fly() {
  local name=$1 build=$2 start pid server window registered
  shift 2
  start_server "$build/iocp-demo" --script "$HERE/scaled_panel_values.txt"
  server=${PIDS[-1]}
  mkdir -p "$WORK/$name"
  cp "$build/panel" "$WORK/$name/panel"
  ln -s "$SOURCE/assets" "$WORK/$name/assets"
  printf '[IOCPSERVER]\nPORT=%s\nCONNECT=1\n' "$PORT" >"$WORK/$name/panel.ini"
  start=$(date +%s.%N)
  env "$@" "$WORK/$name/panel" >"$WORK/panel-$name.log" 2>&1 &
  pid=$!
  PIDS+=("$pid")
  wait_window "$pid"
  window=$(date +%s.%N)
  registered_within 600 || fail "$name: the panel did not register by itself"
  registered=$(date +%s.%N)
  wait_still "$PICTURES/arm64_panel_$name.png"
  awk -v s="$start" -v w="$window" -v r="$registered" -v p="$(date +%s.%N)" -v n="$name" \
    'BEGIN { printf "%s: window after %.1f s, registered after %.1f s, picture still after %.1f s\n", n, w - s, r - s, p - s }'
  grep ' panel: viewers draw' "$WORK/panel-$name.log" | sed 's/^[0-9-]* [0-9:.]* /  /'
  kill "$pid" "$server"
  wait "$pid" "$server" 2>/dev/null
  mv "$WORK/server.log" "$WORK/server-$name.log"
  echo "$name picture ($PICTURES/arm64_panel_$name.png):"
  check_panel_picture "$PICTURES/arm64_panel_$name.png" 0 0 || fail "$name: instruments not drawn"
}

fly arm64 "$ARM_BUILD" GALLIUM_DRIVER="$ARM64_GALLIUM_DRIVER"
fly amd64 "$HOST_BUILD" GALLIUM_DRIVER=llvmpipe

echo "arm64 ($ARM64_GALLIUM_DRIVER under qemu) against amd64 (llvmpipe):"
"$MATCH" "$PICTURES/arm64_panel_amd64.png" "$PICTURES/arm64_panel_arm64.png" 1 "$MAX_BLOCKS" "$MAX_PIXELS" \
  IAS=272,64,300,300 CLK=0,240,260,260 ALT=1160,64,360,360 VSI=1160,456,360,360 RMI=272,456,300,300 \
  EADI=576,0,580,452 EHSI=576,456,580,441 TAS=1160,824,361,73 WINDOW=0,0,1634,899 ||
  fail "the arm64 panel's picture does not match the amd64 panel's"
echo "PASS"
