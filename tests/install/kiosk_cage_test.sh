#!/usr/bin/env bash
# The kiosk as the package installs it, on a machine with no keyboard, mouse
# or touch screen: the command line, user, environment and sandbox of the
# installed systemd unit (panel-corvel-kiosk.service) start cage, and cage
# starts the panel through the installed launcher (--connect), with no key
# pressed and no server up yet. The demo server comes up 20 s after the
# panel, on the port of the panel's configuration (/etc/panel-corvel), and
# the panel must have registered within 2 s of the server listening. Then
# the screen must show every instrument where the configuration puts it, each
# showing the server's values. When the panel ends, cage ends with it, so
# that the unit starts both again. The units (this one, the weston one and
# the @ forms) must pass systemd-analyze verify and keep their exposure
# (kiosk_test_lib.sh).
#
# The package is installed under /usr and its postinst run inside a mount
# namespace of the test's own (unit_sandbox.sh), which makes the package's
# user there and not on this machine; cage runs as that user with the unit's
# sandbox as far as it can be given without systemd (unit_sandbox.sh lists
# what is and is not applied; the test checks that cage and the panel run as
# that user, without new privileges or capabilities). Only what cannot be
# here is changed besides: wlroots' headless backend (pixman) stands in for
# the screen, beside its libinput backend, which looks for input devices as
# on a Pi and finds none (/dev/input is emptied in the namespace; wlroots
# stops at start there unless the unit's WLR_LIBINPUT_NO_DEVICES=1 lets it go
# on); libseat's builtin seat, not bound to a console, stands in for the
# login session the unit makes. grim takes the screen (wlroots' screencopy):
# the picture is cage's own composition of it. cage gets two headless
# screens of 1280 × 720 side by side, the panel's window across both: cage
# 0.1.4 shows a window that exactly fills a screen by handing the window's
# own buffer to the screen, leaving out its subsurfaces (the instruments),
# wherever the screen takes that buffer. A headless screen takes any buffer,
# and with one screen the picture here never followed the server's values; a
# window across two screens fills neither. The configuration puts the
# instruments at 3/4 of their default places and sizes, to fit the screens'
# height.
#   kiosk_cage_test.sh <build dir>
# Skips (77) when not run as root (the sandbox needs a mount namespace), or
# where cage, Xwayland (without it Debian 12's cage does not start), grim,
# ImageMagick, unshare, nsenter or setpriv is missing.
set -uo pipefail
BUILD=$(realpath "$1")
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/panel_test_lib.sh"

source "$HERE/kiosk_test_lib.sh"

for tool in cage grim convert compare identify setsid unshare nsenter setpriv; do
  command -v $tool >/dev/null || skip "$tool is not installed (scripts/install-deps.sh brings it)"
done
[ -x /usr/bin/Xwayland ] || skip "Xwayland is not installed (package xwayland): Debian 12's cage does not start without it"
[ "$(id -u)" = 0 ] || skip "not root: the unit's sandbox needs a mount namespace"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
SERVER_DELAY=20

kiosk_staged "$BUILD"
LAUNCHER=/usr/libexec/panel-corvel/panel-corvel-kiosk
UNIT_NAME=panel-corvel-kiosk.service
UNIT=$STAGED/usr/lib/systemd/system/$UNIT_NAME
[ -x "$STAGED$LAUNCHER" ] || fail "$LAUNCHER is not installed as a program"
check_kiosk_units panel-corvel-kiosk panel-corvel-kiosk-weston
# The unit's command, as systemd would run it.
[ "$(grep -c '^ExecStart=' "$UNIT")" = 1 ] || fail "the unit has not one ExecStart"
unit_command "$UNIT"
[ "${COMPOSITOR[0]}" = /usr/bin/cage ] || fail "the unit does not start /usr/bin/cage: ${UNIT_COMMAND[*]}"
[ "${COMPOSITOR[-1]}" = "$LAUNCHER" ] || fail "cage's program is not the installed launcher: ${UNIT_COMMAND[*]}"
grep -qx 'Environment=WLR_LIBINPUT_NO_DEVICES=1' "$UNIT" || fail "the unit does not let cage start without input devices"
echo "the unit runs: ${UNIT_COMMAND[*]}"

# A free port, and nothing listening on it until the server starts. The
# instruments at 3/4 of their default places and sizes, to fit the headless
# screen; the pixel checks follow them.
free_port "$BUILD/iocp-demo"
INI=$(printf '[IOCPSERVER]\nHOST=127.0.0.1\nPORT=%s\n' "$PORT")
three_quarters() { echo $((($1 * 3 + 2) / 4)); }
placed=()
for v in "${PANEL_VIEWERS[@]}"; do
  read -r name x y w h least most <<<"$v"
  read -r x y w h < <(for n in $x $y $w $h; do three_quarters "$n"; done | tr '\n' ' ')
  INI+=$(printf '\n[%s]\nLEFT=%s\nTOP=%s\nWIDTH=%s\nHEIGHT=%s\nZOOM=0.75' "$name" "$x" "$y" "$w" "$h")
  placed+=("$name $x $y $w $h $least $most")
done
PANEL_VIEWERS=("${placed[@]}")
read -r x y w h <<<"$PANEL_BACKGROUND"
PANEL_BACKGROUND="$(three_quarters "$x") $(three_quarters "$y") $(three_quarters "$w") $(three_quarters "$h")"

# cage in a session of its own: on a failed start it may hang with a child
# of its own (libseat's builtin seat), which the end of the test kills. The
# panel inherits cage's environment: its configuration is the system-wide
# file, as on a Pi.
start_kiosk "$BUILD" "$UNIT_NAME" "$WORK/cage.log" "$INI" \
  --prepare '[ ! -d /dev/input ] || mount -t tmpfs -o mode=0755 no-input-devices /dev/input' \
  --env WLR_BACKENDS=headless,libinput --env WLR_HEADLESS_OUTPUTS=2 --env WLR_RENDERER=pixman \
  --env LIBSEAT_BACKEND=builtin --env SEATD_VTBOUND=0 --env LIBGL_ALWAYS_SOFTWARE=1
CAGE_PID=$KIOSK_PID
# wlroots says this at every frame of each screen, as cage offers the
# window's buffer to a screen that the window does not fit.
LOG_NOISE='Basic output test failed'
PANEL_STARTED=$SECONDS
for _ in $(seq 300); do
  grep -q ' panel: viewers draw' "$WORK/cage.log" && break
  kill -0 "$CAGE_PID" 2>/dev/null || fail "cage ended"
  grep -q 'Unable to start the wlroots backend' "$WORK/cage.log" && fail "cage did not start"
  sleep 0.1
done
grep -q ' panel: viewers draw' "$WORK/cage.log" || fail "the panel cage started did not draw"
PANEL_PID=$(pgrep -P "$CAGE_PID" -x panel-corvel) || fail "no panel-corvel started by cage"
grep '^unit sandbox: ' "$WORK/cage.log" | sed 's/^/  /'
grep -q " panel: configuration read from /etc/panel-corvel/panel-corvel.ini$" "$WORK/cage.log" ||
  fail "the panel did not read /etc/panel-corvel/panel-corvel.ini"
! compgen -G '/dev/input/*' >/dev/null || echo "  /dev/input here has devices: emptied in the kiosk's namespace"
echo "cage and the panel:"
check_confined "$CAGE_PID"
check_confined "$PANEL_PID"
# The first attempt's failure is told once the event loop has seen it.
for _ in $(seq 100); do grep -q " panel: cannot reach 127.0.0.1:$PORT: " "$WORK/cage.log" && break; sleep 0.1; done
grep -q " panel: cannot reach 127.0.0.1:$PORT: .*trying again" "$WORK/cage.log" ||
  fail "the panel did not try to connect by itself"

# The screen while the panel waits for its server, once it stopped changing.
KIOSK_SOCKET=$(in_kiosk ls "$KIOSK_RUNTIME" | grep -m1 -x 'wayland-[0-9]*') || fail "no Wayland display in $KIOSK_RUNTIME"
cage_screen() { in_kiosk timeout 20 grim -; }
still_screen "$WORK/waiting.png" cage_screen

# The server, SERVER_DELAY s after the panel started.
late_server "$BUILD/iocp-demo" "$PANEL_STARTED" "$SERVER_DELAY"
grep -m1 " panel: connected to " "$WORK/cage.log" | sed 's/^/  /'

# The screen once it stopped changing: every instrument where the
# configuration puts it, and every one showing the server's values, not the
# picture it showed while waiting.
mkdir -p "$BUILD/test-pictures"
PICTURE=$BUILD/test-pictures/kiosk_cage.png
still_screen "$PICTURE" cage_screen
[ "$(identify -format '%wx%h' "$PICTURE")" = 2560x720 ] || fail "the screen is not 2 × 1280 x 720"
echo "cage's screen ($PICTURE):"
check_panel_picture "$PICTURE" 0 0 || fail "instruments not drawn where the configuration puts them"
check_values_shown "$WORK/waiting.png" "$PICTURE" || fail "the screen does not show the server's values"

# The panel ends: cage ends with it.
ends_with_panel "$PANEL_PID" "$CAGE_PID" cage
echo "PASS"
