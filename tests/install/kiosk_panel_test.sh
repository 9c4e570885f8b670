#!/usr/bin/env bash
# The kiosk on weston as installed (the alternative to cage,
# kiosk_cage_test.sh): weston with the installed weston.ini (kiosk shell)
# starts the panel itself through the installed launcher (--connect), with no
# key pressed and no server up yet; the demo server comes up 20 s after the
# panel, on the port of the panel's configuration, and the panel must have
# registered within 2 s of the server listening. Then the screen must show the
# panel full screen with every instrument where its configuration puts it
# (a window left at its own size would be centred by the kiosk shell, with the
# shell's background around it), each showing the server's values. When the
# panel ends, weston ends with it, so that the systemd unit starts both again;
# the unit (panel-corvel-kiosk-weston@.service) must pass systemd-analyze.
#
# weston runs its headless backend (pixman) with a seat from
# weston_test_seat.so (weston 10's kiosk shell shows a window only once it has
# a seat; the module says why) and --debug, so that weston-screenshooter may
# take the screen: the picture is weston's own composition of it.
#   kiosk_panel_test.sh <build dir> <source dir> <weston_test_seat.so>
# Skips (77) where weston, weston-screenshooter or ImageMagick is missing.
set -uo pipefail
BUILD=$(realpath "$1")
SOURCE=$(realpath "$2")
SEAT_MODULE=$(realpath "$3")
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/panel_test_lib.sh"

for tool in weston weston-screenshooter convert compare; do
  command -v $tool >/dev/null || skip "$tool is not installed (scripts/install-deps.sh brings it)"
done
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
SERVER_DELAY=20

PREFIX=$WORK/prefix
cmake --install "$BUILD" --prefix "$PREFIX" >"$WORK/install.log" 2>&1 || fail "cmake --install"
WESTON_INI=$PREFIX/share/panel-corvel/kiosk/weston.ini
LAUNCHER=$PREFIX/libexec/panel-corvel/panel-corvel-kiosk
UNIT=$PREFIX/lib/systemd/system/panel-corvel-kiosk-weston@.service
for f in "$WESTON_INI" "$LAUNCHER" "$UNIT"; do
  [ -e "$f" ] || fail "$f is not installed"
done
[ -x "$LAUNCHER" ] || fail "$LAUNCHER is not executable"
grep -qx "path=$LAUNCHER" "$WESTON_INI" || fail "weston.ini does not start the installed launcher"
grep -qx "ExecStart=/usr/bin/weston --config=$WESTON_INI" "$UNIT" || fail "the unit does not start weston with weston.ini"
if command -v systemd-analyze >/dev/null; then
  mkdir "$WORK/units"
  cp "$UNIT" "$WORK/units/"
  (cd "$WORK/units" && systemd-analyze verify "./panel-corvel-kiosk-weston@root.service") >"$WORK/verify.log" 2>&1 ||
    fail "systemd-analyze verify: $(cat "$WORK/verify.log")"
  [ ! -s "$WORK/verify.log" ] || fail "systemd-analyze verify: $(cat "$WORK/verify.log")"
  echo "the unit passes systemd-analyze verify"
fi

# A free port, and nothing listening on it until the server starts.
free_port "$BUILD/iocp-demo"
mkdir -p "$WORK/config/panel-corvel"
printf '[IOCPSERVER]\nHOST=127.0.0.1\nPORT=%s\n' "$PORT" >"$WORK/config/panel-corvel/panel-corvel.ini"

# The installed weston.ini as it is, with a coloured background for the shell
# that a window smaller than the screen would show.
cp "$WESTON_INI" "$WORK/kiosk.ini"
printf '\n[shell]\nbackground-color=0xff204060\n' >>"$WORK/kiosk.ini"
export XDG_RUNTIME_DIR=$WORK/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
SOCKET=kiosk-test-$$
# The panel inherits weston's environment, so its configuration comes from here.
XDG_CONFIG_HOME=$WORK/config LIBGL_ALWAYS_SOFTWARE=1 \
  weston --config="$WORK/kiosk.ini" --backend=headless-backend.so --use-pixman --debug --socket="$SOCKET" \
  --width=1920 --height=1080 --modules="$SEAT_MODULE" >"$WORK/weston.log" 2>&1 &
WESTON_PID=$!
PIDS+=("$WESTON_PID")
PANEL_STARTED=$SECONDS
for _ in $(seq 300); do
  grep -q ' panel: viewers draw' "$WORK/weston.log" && break
  kill -0 "$WESTON_PID" 2>/dev/null || fail "weston ended"
  sleep 0.1
done
grep -q ' panel: viewers draw' "$WORK/weston.log" || fail "the panel weston started did not draw"
PANEL_PID=$(pgrep -P "$WESTON_PID" -x panel-corvel) || fail "no panel-corvel started by weston"
grep -q ' panel: connecting to ' "$WORK/weston.log" || sleep 1
grep -q " panel: cannot reach 127.0.0.1:$PORT: .*trying again" "$WORK/weston.log" ||
  fail "the panel did not try to connect by itself"

# The screen while the panel waits for its server, once it stopped changing.
# weston-screenshooter writes its picture into the current folder.
mkdir "$WORK/shots"
weston_screen() {
  (cd "$WORK/shots" && WAYLAND_DISPLAY=$SOCKET timeout 20 weston-screenshooter) >/dev/null 2>&1 &&
    cat "$WORK"/shots/wayland-screenshot-*.png && rm "$WORK"/shots/wayland-screenshot-*.png
}
still_screen "$WORK/waiting.png" weston_screen

# The server, SERVER_DELAY s after the panel started.
late_server "$BUILD/iocp-demo" "$PANEL_STARTED" "$SERVER_DELAY"
grep -m1 " panel: connected to " "$WORK/weston.log" | sed 's/^/  /'

# The screen once it stopped changing.
mkdir -p "$BUILD/test-pictures"
PICTURE=$BUILD/test-pictures/kiosk_panel.png
still_screen "$PICTURE" weston_screen
[ "$(identify -format '%wx%h' "$PICTURE")" = 1920x1080 ] || fail "the screen is not 1920x1080"
background=$(convert "$PICTURE" -fill black +opaque '#204060' -fill white -opaque '#204060' -format '%[fx:mean*w*h]' info:)
echo "the kiosk's screen ($PICTURE): $background pixels of the shell's background"
[ "$background" = 0 ] || fail "the panel does not cover the screen"
check_panel_picture "$PICTURE" 0 0 || fail "instruments not drawn where the configuration puts them"
check_values_shown "$WORK/waiting.png" "$PICTURE" || fail "the screen does not show the server's values"

# The panel ends: weston ends with it.
ends_with_panel "$PANEL_PID" "$WESTON_PID" weston
echo "PASS"
