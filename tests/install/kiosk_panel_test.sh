#!/usr/bin/env bash
# The kiosk on weston as the package installs it (the alternative to cage,
# kiosk_cage_test.sh): the command line, user, environment and sandbox of
# the installed unit (panel-corvel-kiosk-weston.service) start weston with
# the installed weston.ini (kiosk shell), which starts the panel itself
# through the installed launcher (--connect), with no key pressed and no
# server up yet; the demo server comes up 20 s after the panel, on the port
# of the panel's configuration (/etc/panel-corvel), and the panel must have
# registered within 2 s of the server listening. Then the screen must show the
# panel full screen with every instrument where its configuration puts it
# (a window left at its own size would be centred by the kiosk shell, with the
# shell's background around it), each showing the server's values. Then
# Ctrl+PgDn on the kiosk's keyboard: the panel, confined as the unit confines
# it, must save the dimmer level into the kiosk user's own file in its home
# (a copy of /etc's, which stays as it was). When the panel ends, weston ends
# with it, so that the systemd unit starts both again.
#
# As in kiosk_cage_test.sh, the package is installed and its postinst run in a
# mount namespace of the test's own, and weston runs as the package's user
# with the unit's sandbox as far as it can be given without systemd
# (unit_sandbox.sh). weston runs its headless backend (pixman) with a seat
# from weston_test_seat.so (weston 10's kiosk shell shows a window only once it
# has a seat; the module says why; SIGUSR2 presses Ctrl+PgDn on its keyboard)
# and --debug, so that weston-screenshooter may take the screen: the picture
# is weston's own composition of it.
#   kiosk_panel_test.sh <build dir> <source dir> <weston_test_seat.so>
# Skips (77) when not run as root (the sandbox needs a mount namespace), or
# where weston, weston-screenshooter, ImageMagick, unshare, nsenter or setpriv
# is missing.
set -uo pipefail
BUILD=$(realpath "$1")
SOURCE=$(realpath "$2")
SEAT_MODULE=$(realpath "$3")
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/panel_test_lib.sh"

source "$HERE/kiosk_test_lib.sh"

for tool in weston weston-screenshooter convert compare identify setsid unshare nsenter setpriv; do
  command -v $tool >/dev/null || skip "$tool is not installed (scripts/install-deps.sh brings it)"
done
[ "$(id -u)" = 0 ] || skip "not root: the unit's sandbox needs a mount namespace"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
SERVER_DELAY=20

kiosk_staged "$BUILD"
WESTON_INI=/usr/share/panel-corvel/kiosk/weston.ini
LAUNCHER=/usr/libexec/panel-corvel/panel-corvel-kiosk
UNIT_NAME=panel-corvel-kiosk-weston.service
UNIT=$STAGED/usr/lib/systemd/system/$UNIT_NAME
[ -f "$STAGED$WESTON_INI" ] || fail "$WESTON_INI is not installed"
[ -x "$STAGED$LAUNCHER" ] || fail "$LAUNCHER is not installed as a program"
grep -qx "path=$LAUNCHER" "$STAGED$WESTON_INI" || fail "weston.ini does not start the installed launcher"
check_kiosk_units panel-corvel-kiosk-weston
unit_command "$UNIT"
[ "${COMPOSITOR[*]}" = "/usr/bin/weston --config=$WESTON_INI" ] || fail "the unit does not start weston with weston.ini: ${UNIT_COMMAND[*]}"
echo "the unit runs: ${UNIT_COMMAND[*]}"

# A free port, and nothing listening on it until the server starts.
free_port "$BUILD/iocp-demo"
INI=$(printf '; The kiosk, set up for every user\n[IOCPSERVER]\nHOST=127.0.0.1\nPORT=%s\n' "$PORT")

# The installed weston.ini as it is, with a coloured background for the shell
# that a window smaller than the screen would show. The panel inherits
# weston's environment: its configuration is the system-wide file, as on a Pi.
start_kiosk "$BUILD" "$UNIT_NAME" "$WORK/weston.log" "$INI" \
  --prepare "printf '\\n[shell]\\nbackground-color=0xff204060\\n' >>$WESTON_INI" \
  --arg --backend=headless-backend.so --arg --use-pixman --arg --debug --arg --socket=kiosk-test \
  --arg --width=1920 --arg --height=1080 --arg --modules="$SEAT_MODULE" --env LIBGL_ALWAYS_SOFTWARE=1
WESTON_PID=$KIOSK_PID
KIOSK_SOCKET=kiosk-test
PANEL_STARTED=$SECONDS
for _ in $(seq 300); do
  grep -q ' panel: viewers draw' "$WORK/weston.log" && break
  kill -0 "$WESTON_PID" 2>/dev/null || fail "weston ended"
  sleep 0.1
done
grep -q ' panel: viewers draw' "$WORK/weston.log" || fail "the panel weston started did not draw"
PANEL_PID=$(pgrep -P "$WESTON_PID" -x panel-corvel) || fail "no panel-corvel started by weston"
grep '^unit sandbox: ' "$WORK/weston.log" | sed 's/^/  /'
grep -q " panel: configuration read from /etc/panel-corvel/panel-corvel.ini$" "$WORK/weston.log" ||
  fail "the panel did not read /etc/panel-corvel/panel-corvel.ini"
echo "weston and the panel:"
check_confined "$WESTON_PID"
check_confined "$PANEL_PID"
# The first attempt's failure is told once the event loop has seen it.
for _ in $(seq 100); do grep -q " panel: cannot reach 127.0.0.1:$PORT: " "$WORK/weston.log" && break; sleep 0.1; done
grep -q " panel: cannot reach 127.0.0.1:$PORT: .*trying again" "$WORK/weston.log" ||
  fail "the panel did not try to connect by itself"

# The screen while the panel waits for its server, once it stopped changing.
# weston-screenshooter writes its picture into the current folder.
# (the kiosk's private /tmp, in its namespace).
weston_screen() {
  # shellcheck disable=SC2016 # expanded by the shell in the kiosk's namespace
  in_kiosk sh -c 'cd /tmp && timeout 20 weston-screenshooter >/dev/null 2>&1 &&
                  cat wayland-screenshot-*.png && rm wayland-screenshot-*.png'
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

# Ctrl+PgDn: the lights 5 % dimmer, saved at once into the kiosk user's file
# (its home is the unit's state folder, the one it may write), made as a copy
# of the system-wide file; that file stays as it was.
USER_INI=/var/lib/$KIOSK_USER/.config/panel-corvel/panel-corvel.ini
kill -USR2 "$WESTON_PID"
for _ in $(seq 100); do
  in_kiosk grep -qx 'BRIGHTNESS=95' "$USER_INI" 2>/dev/null && break
  grep -q ' panel: brightness not saved' "$WORK/weston.log" && break
  sleep 0.1
done
in_kiosk grep -qx 'BRIGHTNESS=95' "$USER_INI" 2>/dev/null ||
  fail "Ctrl+PgDn: no BRIGHTNESS=95 in $USER_INI ($(grep -m1 ' panel: brightness not saved' "$WORK/weston.log"))"
in_kiosk grep -qx "PORT=$PORT" "$USER_INI" || fail "$USER_INI is not a copy of the system-wide file"
[ "$(in_kiosk cat /etc/panel-corvel/panel-corvel.ini)" = "$INI" ] || fail "/etc/panel-corvel/panel-corvel.ini changed"
echo "Ctrl+PgDn: saved into $USER_INI ($(in_kiosk stat -c '%U %a' "$USER_INI")), /etc/panel-corvel/panel-corvel.ini as it was:"
in_kiosk cat "$USER_INI" | sed 's/^/  /'

# The panel ends: weston ends with it.
ends_with_panel "$PANEL_PID" "$WESTON_PID" weston
echo "PASS"
