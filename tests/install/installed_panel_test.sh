#!/usr/bin/env bash
# The installed panel: `cmake --install` into a temporary prefix, then the
# installed panel-corvel, started from another folder, reads its INI from a
# temporary XDG_CONFIG_HOME, registers with the installed demo server and draws
# every instrument from the pictures under the prefix. Then layout mode saves
# where a user may write: with the INI only in a stand-in for /etc, a drag and
# Ctrl+S make the user's own file, which the next start reads. Last, an INI
# beside the executable in a folder the user may not write: a save goes into
# the user's file, made as a copy of it, which the next start reads.
#   installed_panel_test.sh <build dir> [seconds to fly]
# Needs an X display (the test command's Xvfb); skips (77) without one.
set -uo pipefail
BUILD=$(realpath "$1")
FLY=${2:-8}
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/panel_test_lib.sh"

[ -n "${DISPLAY:-}" ] || skip "no X display (run under xvfb-run, as scripts/test.sh does)"
for tool in xdotool import convert identify; do
  command -v $tool >/dev/null || skip "$tool is not installed"
done

PREFIX=$WORK/prefix
cmake --install "$BUILD" --prefix "$PREFIX" >"$WORK/install.log" 2>&1 || fail "cmake --install"
for f in bin/panel-corvel bin/iocp-demo share/panel-corvel/fonts.ini share/panel-corvel/ias_dial.jpg \
         share/applications/panel-corvel.desktop share/icons/hicolor/256x256/apps/panel-corvel.png \
         share/doc/panel-corvel/README.md; do
  [ -e "$PREFIX/$f" ] || fail "$f is not installed"
done
[ "$(identify -format '%m %wx%h' "$PREFIX/share/icons/hicolor/256x256/apps/panel-corvel.png")" = "PNG 256x256" ] ||
  fail "the icon is not a 256x256 PNG"
grep -qx 'Exec=panel-corvel' "$PREFIX/share/applications/panel-corvel.desktop" || fail "desktop entry Exec"

check_viewer_list "$PREFIX/bin/panel-corvel" || fail "the pixel checks do not cover the instrument table"
start_server "$PREFIX/bin/iocp-demo"

mkdir -p "$WORK/config/panel-corvel" "$WORK/elsewhere"
printf '[IOCPSERVER]\nHOST=127.0.0.1\nPORT=%s\n' "$PORT" >"$WORK/config/panel-corvel/panel-corvel.ini"
(cd "$WORK/elsewhere" && XDG_CONFIG_HOME=$WORK/config exec "$PREFIX/bin/panel-corvel") >"$WORK/panel.log" 2>&1 &
FIRST=$!
PIDS+=("$FIRST")
wait_window $FIRST
grep -q " panel: configuration read from $WORK/config/panel-corvel/panel-corvel.ini$" "$WORK/panel.log" ||
  fail "the panel did not say it read the INI in XDG_CONFIG_HOME"
connect_and_check installed_panel "installed panel"
kill "$FIRST"
wait "$FIRST" 2>/dev/null

# Layout mode. The INI lies only in the system-wide folder (its stand-in
# PANEL_TEST_SYSTEM_CONFIG_DIR, read-only as /etc is to a user), with a comment,
# CR LF line ends and a key the panel does not know; XDG_CONFIG_HOME is unset and
# HOME has no .config yet. Ctrl+E, a drag of the airspeed viewer 40 px right and
# 20 px down, Ctrl+S: the user's file appears as a copy of the system-wide one
# with the new place, the system-wide file stays as it was, and nothing is
# written beside the executable (this test runs as root, who could write there).
SYSTEM_DIR=$WORK/etc
SYSTEM_INI=$SYSTEM_DIR/panel-corvel/panel-corvel.ini
USER_HOME=$WORK/home
USER_INI=$USER_HOME/.config/panel-corvel/panel-corvel.ini
mkdir -p "$SYSTEM_DIR/panel-corvel" "$USER_HOME"
printf '; Cockpit panel, set up for every user\r\n[IOCPSERVER]\r\nHOST=127.0.0.1\r\nPORT=%s\r\nSPARE=kept\r\n\r\n[IAS]\r\nLEFT=272\r\nTOP=64\r\n' \
  "$PORT" >"$SYSTEM_INI"
chmod 444 "$SYSTEM_INI"
cp -p "$SYSTEM_INI" "$WORK/system.before"
sed -e 's/^LEFT=272\r$/LEFT=312\r/' -e 's/^TOP=64\r$/TOP=84\r/' "$SYSTEM_INI" >"$WORK/user.expected"

# start_installed_panel LOG WORD...: the installed panel started from another
# folder through the words (an environment, another user); its messages in
# LOG.log; sets PANEL_PID and WID.
start_installed_panel() {
  local log=$1
  shift
  (cd "$WORK/elsewhere" && exec "$@" "$PREFIX/bin/panel-corvel") >"$WORK/$log.log" 2>&1 &
  PANEL_PID=$!
  PIDS+=("$PANEL_PID")
  wait_window $PANEL_PID
}

# start_user_panel LOG: the installed panel as the user above.
start_user_panel() {
  start_installed_panel "$1" env -u XDG_CONFIG_HOME HOME="$USER_HOME" PANEL_TEST_SYSTEM_CONFIG_DIR="$SYSTEM_DIR"
}

start_user_panel layout
grep -q " panel: configuration read from $SYSTEM_INI$" "$WORK/layout.log" ||
  fail "the panel did not read the system-wide INI"
# Layout mode's outlines are windows of their own: their coming shows that
# Ctrl+E has been taken (on a busy machine the first frames take a while).
child_windows() { xwininfo -children -id "$WID" | grep -c '^ *0x'; }
before=$(child_windows)
sleep 1
xdotool windowfocus --sync "$WID"
xdotool key ctrl+e
for _ in $(seq 200); do
  [ "$(child_windows)" -gt "$before" ] && break
  sleep 0.1
done
[ "$(child_windows)" -gt "$before" ] || fail "Ctrl+E showed no outlines"
eval "$(xdotool getwindowgeometry --shell "$WID")"
# From the middle of the airspeed viewer (272, 64, 300 x 300), in steps as a hand moves.
xdotool mousemove $((X + 422)) $((Y + 214)) mousedown 1
for step in 1 2 3 4; do
  sleep 0.1
  xdotool mousemove $((X + 422 + 10 * step)) $((Y + 214 + 5 * step))
done
sleep 0.1
xdotool mouseup 1
sleep 0.3
xdotool key ctrl+s
for _ in $(seq 200); do
  [ -e "$USER_INI" ] && break
  sleep 0.1
done
[ -e "$USER_INI" ] || fail "Ctrl+S made no $USER_INI"
cmp -s "$USER_INI" "$WORK/user.expected" ||
  fail "the user's file is not the system-wide one with the new place: $(diff "$WORK/user.expected" "$USER_INI" | cat -A)"
cmp -s "$SYSTEM_INI" "$WORK/system.before" || fail "the system-wide file changed"
[ ! -e "$PREFIX/bin/panel-corvel.ini" ] || fail "the layout was written beside the executable"
grep -q " panel: layout saved to $USER_INI$" "$WORK/layout.log" || fail "the panel did not say where it saved"
for folder in "$USER_HOME/.config" "$USER_HOME/.config/panel-corvel"; do
  [ "$(stat -c %a "$folder")" = 700 ] || fail "$folder was made with mode $(stat -c %a "$folder"), not 700"
done
echo "layout saved to the user's file, a copy of the system-wide one with IAS at LEFT=312 TOP=84"
kill "$PANEL_PID"
wait "$PANEL_PID" 2>/dev/null

# The next start reads the user's file and shows the airspeed viewer at its new place.
start_user_panel layout-again
grep -q " panel: configuration read from $USER_INI$" "$WORK/layout-again.log" ||
  fail "the next start did not read the user's file"
sleep 1
xwininfo -children -id "$WID" >"$WORK/children.log"
grep -q ' 300x300+312+84 ' "$WORK/children.log" || fail "no 300 x 300 viewer at 312, 84 after the restart"
grep -q ' 300x300+272+64 ' "$WORK/children.log" && fail "a viewer is still at the old place 272, 64"
echo "the next start read the user's file: airspeed viewer at 312, 84"
kill "$PANEL_PID"
wait "$PANEL_PID" 2>/dev/null

# An INI file beside the installed executable that every user may write, in a
# folder the user may not write (root's): a save cannot make the new file that
# replaces it. The brightness keys save as layout mode does: Ctrl+PgDn goes into
# the user's file, made as a copy of it with the new level, and a line says so;
# the file beside the executable stays as it was, and the next start reads the
# user's file. Run as the user nobody when this test runs as root (root may
# write into any folder).
BESIDE_INI=$PREFIX/bin/panel-corvel.ini
OTHER_HOME=$WORK/other-home
OTHER_INI=$OTHER_HOME/.config/panel-corvel/panel-corvel.ini
as_user=()
mkdir -p "$OTHER_HOME"
if [ "$(id -u)" = 0 ]; then
  id -u nobody >/dev/null 2>&1 || skip "running as root, and there is no user nobody to run as"
  as_user=(setpriv --reuid="$(id -u nobody)" --regid="$(id -g nobody)" --clear-groups)
  chmod 755 "$WORK"
  chown "$(id -u nobody):$(id -g nobody)" "$OTHER_HOME"
fi
printf '; Cockpit panel, fitted beside the program\n[IOCPSERVER]\nHOST=127.0.0.1\nPORT=%s\n\n[MAIN]\nBRIGHTNESS=100\n' \
  "$PORT" >"$BESIDE_INI"
chmod 666 "$BESIDE_INI"
cp -p "$BESIDE_INI" "$WORK/beside.before"
sed 's/^BRIGHTNESS=100$/BRIGHTNESS=95/' "$BESIDE_INI" >"$WORK/other.expected"
chmod 555 "$PREFIX/bin"
trap 'chmod 755 "$PREFIX/bin" 2>/dev/null; cleanup' EXIT

# start_other_panel LOG: the installed panel as that user.
start_other_panel() {
  start_installed_panel "$1" "${as_user[@]}" env -u XDG_CONFIG_HOME -u XDG_RUNTIME_DIR HOME="$OTHER_HOME"
}

start_other_panel beside
grep -q " panel: configuration read from $BESIDE_INI$" "$WORK/beside.log" ||
  fail "the panel did not read the INI beside the executable"
sleep 1
xdotool windowfocus --sync "$WID"
xdotool key ctrl+Next
for _ in $(seq 100); do
  grep -q " panel: brightness 95 % saved to " "$WORK/beside.log" && break
  sleep 0.1
done
grep -q " panel: brightness 95 % saved to $OTHER_INI$" "$WORK/beside.log" ||
  fail "the brightness was not saved into the user's file"
grep -q " panel: $BESIDE_INI cannot be replaced: no new file can be made in its folder; saved into $OTHER_INI, made as a copy of it," "$WORK/beside.log" ||
  fail "the panel did not say why it saved into the user's file"
cmp -s "$OTHER_INI" "$WORK/other.expected" ||
  fail "the user's file is not the one beside the executable with the new level: $(diff "$WORK/other.expected" "$OTHER_INI" | cat -A)"
cmp -s "$BESIDE_INI" "$WORK/beside.before" || fail "the file beside the executable changed"
if [ "$(id -u)" = 0 ]; then
  [ "$(stat -c %u "$OTHER_INI")" = "$(id -u nobody)" ] || fail "the user's file is not nobody's: the panel ran as root"
fi
echo "brightness saved to the user's file, a copy of the one beside the executable with BRIGHTNESS=95"
kill "$PANEL_PID"
wait "$PANEL_PID" 2>/dev/null

start_other_panel beside-again
grep -q " panel: configuration read from $OTHER_INI$" "$WORK/beside-again.log" ||
  fail "the next start did not read the user's file"
grep -q " panel: instrument lights at 95 %" "$WORK/beside-again.log" || fail "the next start is not at 95 %"
echo "the next start read the user's file: lights at 95 %"
echo "PASS"
