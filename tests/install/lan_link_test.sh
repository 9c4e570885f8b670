#!/usr/bin/env bash
# The link on a LAN whose faults are staged in a network namespace of the
# test's own (its loopback only; nothing outside it is ever reached), with the
# panel and the demo server inside it:
#   1. a host that does not answer: a firewall rule drops every connection
#      request to the server's port. The panel keeps trying, says so, and a
#      close request (SIGTERM, handled by the window's event loop) ends it
#      within 0.5 s with exit status 0;
#   2. a server PC that vanishes without a word: rules drop every packet of
#      the server's port and the server is killed (its goodbye dropped too).
#      The panel notices the silent link, keeps trying for OUTAGE seconds,
#      and registers again within 2 s of a new server listening.
# Usage: lan_link_test.sh BUILD [OUTAGE_SECONDS (default 90)]. Needs root.
set -uo pipefail
BUILD=$(cd "$1" && pwd)
OUTAGE=${2:-90}
HERE=$(cd "$(dirname "$0")" && pwd)

if [ -z "${PANEL_LAN_NS:-}" ]; then
  [ "$(id -u)" = 0 ] || { echo "SKIP: a network namespace needs root"; exit 77; }
  command -v iptables >/dev/null || { echo "SKIP: no iptables (scripts/install-deps.sh installs it)"; exit 77; }
  NS=panel-lan-$$
  ip netns add "$NS" || { echo "SKIP: cannot make a network namespace"; exit 77; }
  trap 'ip netns del "$NS" 2>/dev/null' EXIT
  ip -n "$NS" link set lo up
  PANEL_LAN_NS=$NS ip netns exec "$NS" \
    xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" bash "$0" "$@"
  exit $?
fi

source "$HERE/panel_test_lib.sh"
export LIBGL_ALWAYS_SOFTWARE=1 QT_QPA_PLATFORM=xcb

# wait_log FILE PATTERN TENTHS: whether a line of FILE matches within that time.
wait_log() {
  local i
  for i in $(seq "$3"); do
    grep -q -e "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

# stop_panel PID: SIGTERM, then the time until it ended (ms) in STOP_MS and its status in STOP_STATUS.
stop_panel() {
  local start
  start=$(date +%s%N)
  kill -TERM "$1"
  wait "$1"
  STOP_STATUS=$?
  STOP_MS=$((($(date +%s%N) - start) / 1000000))
}

free_port "$BUILD/iocp-demo"
build_tree_panel "$BUILD" "$HERE/../.." "[IOCPSERVER]\nHOST=127.0.0.1\nPORT=$PORT\nCONNECT=1\n"

echo "== a host that does not answer (connection requests to port $PORT dropped)"
iptables -A INPUT -p tcp --dport "$PORT" --syn -j DROP
"$PANEL" >"$WORK/panel.log" 2>&1 &
panel=$!
PIDS+=("$panel")
wait_window "$panel"
wait_log "$WORK/panel.log" "cannot reach 127.0.0.1:$PORT: no answer within 2 s" 50 ||
  fail "the panel did not say that the server does not answer"
grep -m1 "cannot reach" "$WORK/panel.log"
# In the middle of an attempt: 0.7 s into the third one.
sleep 2.1
stop_panel "$panel"
echo "SIGTERM during an unanswered attempt: the panel ended after $STOP_MS ms with status $STOP_STATUS"
[ "$STOP_STATUS" = 0 ] || fail "exit status $STOP_STATUS after SIGTERM"
[ "$STOP_MS" -le 500 ] || fail "the close took $STOP_MS ms, not within 0.5 s"
grep -q "SIGTERM received: closing the panel" "$WORK/panel.log" || fail "the panel did not say why it closed"
iptables -D INPUT -p tcp --dport "$PORT" --syn -j DROP
echo "PASS"

echo "== a server PC that vanishes for $OUTAGE s"
start_server "$BUILD/iocp-demo" --port "$PORT"
"$PANEL" >"$WORK/panel.log" 2>&1 &
panel=$!
PIDS+=("$panel")
wait_registered
sleep 2
# Gone without a word: nothing of the port passes any more, the server's end
# included.
iptables -A INPUT -p tcp --dport "$PORT" -j DROP
iptables -A INPUT -p tcp --sport "$PORT" -j DROP
gone=$SECONDS
kill -KILL "${PIDS[-2]}"
wait_log "$WORK/panel.log" "connection to 127.0.0.1:$PORT lost" 150 ||
  fail "the panel did not notice within 15 s that the server vanished"
echo "noticed after $((SECONDS - gone)) s: $(grep -m1 "connection to 127.0.0.1:$PORT lost" "$WORK/panel.log")"
sleep $((OUTAGE - (SECONDS - gone)))
mv "$WORK/server.log" "$WORK/server-before.log"
iptables -D INPUT -p tcp --dport "$PORT" -j DROP
iptables -D INPUT -p tcp --sport "$PORT" -j DROP
"$BUILD/iocp-demo" --port "$PORT" >"$WORK/server.log" 2>&1 &
PIDS+=($!)
registered_within 100 || fail "no registration within 10 s of the server's return"
listening=$(server_clock 'listening on')
registered=$(server_clock 'registered')
after=$(awk -v l="$listening" -v r="$registered" 'BEGIN { printf "%.2f", r - l }')
echo "server back after $((SECONDS - gone)) s; the panel registered $after s after it listened"
wait_log "$WORK/panel.log" "reconnected to 127.0.0.1:$PORT" 20 || fail "the panel did not say it reconnected"
grep -m1 "reconnected to" "$WORK/panel.log"
awk -v a="$after" 'BEGIN { exit !(a >= 0 && a <= 2) }' || fail "registered $after s after the server came back, not within 2 s"
stop_panel "$panel"
[ "$STOP_STATUS" = 0 ] || fail "exit status $STOP_STATUS after SIGTERM"
wait_log "$WORK/server.log" "ended the session (Arn.Fin:)" 20 || fail "the server got no end line"
echo "PASS"
