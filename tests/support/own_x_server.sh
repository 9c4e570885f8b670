#!/usr/bin/env bash
# Runs a command on an X server of its own:
#   own_x_server.sh WIDTHxHEIGHT COMMAND [ARGUMENT...]
# Tests that read their windows back from the screen or drive the pointer and
# the keyboard run this way, so that no other test's windows, pointer or focus
# can reach theirs and they can run beside other tests. Xvfb picks a free
# display number itself (-displayfd) and says it once it accepts clients, so
# two of these started at the same moment never take the same one. The X
# server goes with the command; the command's exit code is this script's.
set -uo pipefail
[ $# -ge 2 ] || { echo "usage: $0 WIDTHxHEIGHT COMMAND [ARGUMENT...]" >&2; exit 2; }
geometry=$1
shift
command -v Xvfb >/dev/null || { echo "$0: Xvfb is not installed" >&2; exit 2; }

ready=$(mktemp "${TMPDIR:-/tmp}/own-x-server.XXXXXX")
server=""
cleanup() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
  fi
  rm -f "$ready"
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

Xvfb -displayfd 3 -screen 0 "${geometry}x24" -nolisten tcp -noreset 3>"$ready" 2>"$ready.log" &
server=$!
display=""
for _ in $(seq 200); do
  display=$(head -1 "$ready" 2>/dev/null)
  [ -n "$display" ] && break
  if ! kill -0 "$server" 2>/dev/null; then break; fi
  sleep 0.05
done
if [ -z "$display" ]; then
  echo "$0: Xvfb did not start:" >&2
  cat "$ready.log" >&2
  rm -f "$ready.log"
  exit 2
fi
rm -f "$ready.log"
DISPLAY=":$display" "$@"
