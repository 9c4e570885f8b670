#!/usr/bin/env bash
# The kiosk as installed, on a machine with no keyboard, mouse or touch
# screen: the command line and environment of the installed systemd unit
# (panel-corvel-kiosk@.service) start cage, and cage starts the panel through
# the installed launcher (--connect), with no key pressed and no server up
# yet. The demo server comes up 20 s after the panel, on the port of the
# panel's configuration, and the panel must have registered within 2 s of the
# server listening. Then the screen must show every instrument where the
# configuration puts it, each showing the server's values. When the panel
# ends, cage ends with it, so that the unit starts both again; the unit must
# pass systemd-analyze.
#
# Only what cannot be here is changed from the unit: wlroots' headless backend
# (pixman) stands in for the screen, beside its libinput backend, which looks
# for input devices as on a Pi and finds none (wlroots stops at start there
# unless the unit's WLR_LIBINPUT_NO_DEVICES=1 lets it go on); libseat's
# builtin seat, not bound to a console, stands in for the login session the
# unit makes. cage refuses to run as root: as root, this test runs it as
# uid/gid 65534 (nobody). grim takes the screen (wlroots' screencopy): the
# picture is cage's own composition of it. cage gets two headless screens of
# 1280 × 720 side by side, the panel's window across both: cage 0.1.4 shows a
# window that exactly fills a screen by handing the window's own buffer to
# the screen, leaving out its subsurfaces (the instruments), wherever the
# screen takes that buffer. A headless screen takes any buffer, and with one
# screen the picture here never followed the server's values; a window
# across two screens fills neither. The configuration puts the instruments
# at 3/4 of their default places and sizes, to fit the screens' height.
#   kiosk_cage_test.sh <build dir>
# Skips (77) where cage, Xwayland (without it Debian 12's cage does not
# start), grim or ImageMagick is missing, or where the user cage would run as
# may open an input device.
set -uo pipefail
BUILD=$(realpath "$1")
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/panel_test_lib.sh"

for tool in cage grim convert compare identify setsid; do
  command -v $tool >/dev/null || skip "$tool is not installed (scripts/install-deps.sh brings it)"
done
[ -x /usr/bin/Xwayland ] || skip "Xwayland is not installed (package xwayland): Debian 12's cage does not start without it"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
SERVER_DELAY=20

PREFIX=$WORK/prefix
cmake --install "$BUILD" --prefix "$PREFIX" >"$WORK/install.log" 2>&1 || fail "cmake --install"
LAUNCHER=$PREFIX/libexec/panel-corvel/panel-corvel-kiosk
UNIT=$PREFIX/lib/systemd/system/panel-corvel-kiosk@.service
for f in "$LAUNCHER" "$UNIT"; do
  [ -e "$f" ] || fail "$f is not installed"
done
[ -x "$LAUNCHER" ] || fail "$LAUNCHER is not executable"
# The unit's command and environment, as systemd would run them (neither has quotes).
[ "$(grep -c '^ExecStart=' "$UNIT")" = 1 ] || fail "the unit has not one ExecStart"
read -r -a UNIT_COMMAND <<<"$(sed -n 's/^ExecStart=//p' "$UNIT")"
[ "${UNIT_COMMAND[0]}" = /usr/bin/cage ] || fail "the unit does not start /usr/bin/cage: ${UNIT_COMMAND[*]}"
[ "${UNIT_COMMAND[-1]}" = "$LAUNCHER" ] || fail "cage's program is not the installed launcher: ${UNIT_COMMAND[*]}"
read -r -a UNIT_ENVIRONMENT <<<"$(sed -n 's/^Environment=//p' "$UNIT" | tr '\n' ' ')"
echo "the unit runs: ${UNIT_ENVIRONMENT[*]} ${UNIT_COMMAND[*]}"
if command -v systemd-analyze >/dev/null; then
  mkdir "$WORK/units"
  cp "$UNIT" "$WORK/units/"
  (cd "$WORK/units" && systemd-analyze verify "./panel-corvel-kiosk@pi.service") >"$WORK/verify.log" 2>&1 ||
    fail "systemd-analyze verify: $(cat "$WORK/verify.log")"
  [ ! -s "$WORK/verify.log" ] || fail "systemd-analyze verify: $(cat "$WORK/verify.log")"
  echo "the unit passes systemd-analyze verify"
fi

# Who runs cage, the panel and grim, with a home and a runtime folder of its own.
AS_USER=()
if [ "$(id -u)" = 0 ]; then
  AS_USER=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  chmod 711 "$WORK"
fi
mkdir -p "$WORK/home" "$WORK/config/panel-corvel"
mkdir -m 700 "$WORK/runtime"
[ "$(id -u)" != 0 ] || chown 65534:65534 "$WORK/home" "$WORK/runtime"
for device in /dev/input/event*; do
  [ -e "$device" ] || continue
  "${AS_USER[@]}" test -r "$device" && skip "$device could be opened by the user cage runs as: not a machine without input devices"
done
echo "no input device for cage: $(ls /dev/input 2>/dev/null | grep -c '^event') in /dev/input, none it may open"

# A free port, and nothing listening on it until the server starts. The
# instruments at 3/4 of their default places and sizes, to fit the headless
# screen; the pixel checks follow them.
free_port "$BUILD/iocp-demo"
printf '[IOCPSERVER]\nHOST=127.0.0.1\nPORT=%s\n' "$PORT" >"$WORK/config/panel-corvel/panel-corvel.ini"
three_quarters() { echo $((($1 * 3 + 2) / 4)); }
placed=()
for v in "${PANEL_VIEWERS[@]}"; do
  read -r name x y w h least most <<<"$v"
  read -r x y w h < <(for n in $x $y $w $h; do three_quarters "$n"; done | tr '\n' ' ')
  printf '[%s]\nLEFT=%s\nTOP=%s\nWIDTH=%s\nHEIGHT=%s\nZOOM=0.75\n' "$name" "$x" "$y" "$w" "$h" \
    >>"$WORK/config/panel-corvel/panel-corvel.ini"
  placed+=("$name $x $y $w $h $least $most")
done
PANEL_VIEWERS=("${placed[@]}")
read -r x y w h <<<"$PANEL_BACKGROUND"
PANEL_BACKGROUND="$(three_quarters "$x") $(three_quarters "$y") $(three_quarters "$w") $(three_quarters "$h")"

# cage in a session of its own: on a failed start it may hang with a child
# of its own (libseat's builtin seat), which the end of the test kills.
# The panel inherits cage's environment, so its configuration comes from here.
setsid "${AS_USER[@]}" env -i PATH=/usr/bin:/bin HOME="$WORK/home" XDG_RUNTIME_DIR="$WORK/runtime" \
  XDG_CONFIG_HOME="$WORK/config" "${UNIT_ENVIRONMENT[@]}" \
  WLR_BACKENDS=headless,libinput WLR_HEADLESS_OUTPUTS=2 WLR_RENDERER=pixman LIBSEAT_BACKEND=builtin SEATD_VTBOUND=0 \
  LIBGL_ALWAYS_SOFTWARE=1 "${UNIT_COMMAND[@]}" >"$WORK/cage.log" 2>&1 &
CAGE_PID=$!
PIDS+=("$CAGE_PID")
# wlroots says this at every frame of each screen, as cage offers the
# window's buffer to a screen that the window does not fit.
LOG_NOISE='Basic output test failed'
trap 'kill -KILL -- -$CAGE_PID 2>/dev/null; cleanup' EXIT
PANEL_STARTED=$SECONDS
for _ in $(seq 300); do
  grep -q ' panel: viewers draw' "$WORK/cage.log" && break
  kill -0 "$CAGE_PID" 2>/dev/null || fail "cage ended"
  grep -q 'Unable to start the wlroots backend' "$WORK/cage.log" && fail "cage did not start"
  sleep 0.1
done
grep -q ' panel: viewers draw' "$WORK/cage.log" || fail "the panel cage started did not draw"
PANEL_PID=$(pgrep -P "$CAGE_PID" -x panel-corvel) || fail "no panel-corvel started by cage"
for _ in $(seq 100); do grep -q " panel: connecting to " "$WORK/cage.log" && break; sleep 0.1; done
grep -q " panel: cannot reach 127.0.0.1:$PORT: .*trying again" "$WORK/cage.log" ||
  fail "the panel did not try to connect by itself"

# The screen while the panel waits for its server, once it stopped changing.
SOCKET=$(cd "$WORK/runtime" && ls wayland-? | head -1)
cage_screen() { "${AS_USER[@]}" env XDG_RUNTIME_DIR="$WORK/runtime" WAYLAND_DISPLAY="$SOCKET" timeout 20 grim -; }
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
