#!/usr/bin/env bash
# A stop by signal (systemctl stop, Ctrl+C in the terminal, the terminal
# closing) closes the panel as closing its window does. For SIGTERM, SIGINT
# and SIGHUP in turn: the panel, connected to the demo server, is dimmed
# twice with Ctrl+PgDn (the first level is saved at once, the second waits for
# its second), then gets the signal at once. It must send "Arn.Fin:", write
# the level still waiting, and end with status 0.
# Usage: stop_signal_test.sh BUILD SOURCE
set -uo pipefail
BUILD=$(cd "$1" && pwd)
SOURCE=$(cd "$2" && pwd)
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/panel_test_lib.sh"
export LIBGL_ALWAYS_SOFTWARE=1 QT_QPA_PLATFORM=xcb

start_server "$BUILD/iocp-demo"
build_tree_panel "$BUILD" "$SOURCE" "[IOCPSERVER]\nPORT=$PORT\nCONNECT=1\n[MAIN]\nBRIGHTNESS=100\n"
INI=$WORK/panel/panel.ini
sessions=0
for signal in TERM INT HUP; do
  sed -i 's/^BRIGHTNESS=.*/BRIGHTNESS=100/' "$INI"
  "$PANEL" >"$WORK/panel-$signal.log" 2>&1 &
  panel=$!
  PIDS+=("$panel")
  wait_window "$panel"
  sessions=$((sessions + 1))
  for _ in $(seq 100); do
    [ "$(grep -c 'registered' "$WORK/server.log")" -ge "$sessions" ] && break
    sleep 0.1
  done
  [ "$(grep -c 'registered' "$WORK/server.log")" -ge "$sessions" ] || fail "SIG$signal: the panel did not register"
  sleep 0.5
  xdotool windowfocus --sync "$WID"
  xdotool key ctrl+Next
  for _ in $(seq 50); do
    grep -q " panel: brightness 95 % saved to " "$WORK/panel-$signal.log" && break
    sleep 0.1
  done
  grep -q " panel: brightness 95 % saved to " "$WORK/panel-$signal.log" || fail "SIG$signal: the first level was not saved"
  # The second press within the second: its save waits.
  xdotool key ctrl+Next
  sleep 0.2
  grep -q " panel: brightness 90 % saved" "$WORK/panel-$signal.log" && fail "SIG$signal: the second level was saved at once"
  ends_before=$(grep -c 'ended the session (Arn.Fin:)' "$WORK/server.log")
  kill -"$signal" "$panel"
  wait "$panel"
  status=$?
  [ "$status" = 0 ] || fail "SIG$signal: exit status $status"
  grep -q " panel: SIG$signal received: closing the panel" "$WORK/panel-$signal.log" || fail "SIG$signal: not said"
  grep -q " panel: session ended, end line sent" "$WORK/panel-$signal.log" || fail "SIG$signal: no end line sent"
  grep -qx "BRIGHTNESS=90" "$INI" || fail "SIG$signal: the waiting level was not written: $(grep BRIGHTNESS "$INI")"
  for _ in $(seq 30); do
    [ "$(grep -c 'ended the session (Arn.Fin:)' "$WORK/server.log")" -gt "$ends_before" ] && break
    sleep 0.1
  done
  [ "$(grep -c 'ended the session (Arn.Fin:)' "$WORK/server.log")" -gt "$ends_before" ] ||
    fail "SIG$signal: the server got no end line"
  echo "SIG$signal: end line received by the server, BRIGHTNESS=90 written, exit status 0"
done
echo "PASS"
