# What the whole-program tests in this folder share: a work folder cleaned up
# at exit, the demo server on a free port (or started late, for the kiosk
# tests), pictures of a screen once it stopped changing, and pixel checks of
# a picture of the whole panel window at its default layout. Sourced; needs
# ImageMagick.

WORK=$(mktemp -d /tmp/panel-test.XXXXXX)
PIDS=()
cleanup() {
  local p
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
# fail MESSAGE: says why and shows the logs of the work folder; lines that
# match LOG_NOISE (a grep pattern, when set) are left out and counted.
fail() {
  echo "FAIL: $*" >&2
  local f
  for f in "$WORK"/*.log; do
    echo "--- $f" >&2
    if [ -n "${LOG_NOISE:-}" ] && grep -q -e "$LOG_NOISE" "$f"; then
      grep -v -e "$LOG_NOISE" "$f" >&2
      echo "($(grep -c -e "$LOG_NOISE" "$f") lines with \"$LOG_NOISE\" left out)" >&2
    else
      cat "$f" >&2
    fi
  done
  exit 1
}
skip() { echo "SKIP: $*"; exit 77; }

# start_server SERVER_EXE [OPTION...]: the demo server on a free port, with
# those options; sets PORT.
start_server() {
  "$1" --port 0 "${@:2}" >"$WORK/server.log" 2>&1 &
  PIDS+=($!)
  PORT=
  local i
  for i in $(seq 50); do
    PORT=$(grep -oE 'listening on [^ ]*:[0-9]+' "$WORK/server.log" | head -1 | sed 's/.*://')
    [ -n "$PORT" ] && return 0
    sleep 0.1
  done
  fail "the demo server did not start"
}

# registered_within TENTHS: whether the server got the registration line in
# that many tenths of a second.
registered_within() {
  local i
  for i in $(seq "$1"); do
    grep -q 'registered' "$WORK/server.log" && return 0
    sleep 0.1
  done
  return 1
}

# wait_registered: until the server has had a registration line (10 s).
wait_registered() {
  registered_within 100 || fail "the server got no registration line"
  echo "server: $(grep -m1 registered "$WORK/server.log")"
}

# wait_window PID: the visible panel window of that process (a window of an
# earlier panel on the same display may still be going away); sets WID.
wait_window() {
  WID=
  local i
  for i in $(seq 300); do
    # --all: the process's windows that bear the title. Without it xdotool
    # lists every window of the process (its viewers too), in stacking order.
    WID=$(xdotool search --all --onlyvisible --pid "$1" --name "Panel Principal Corvel" 2>/dev/null | head -1)
    [ -n "$WID" ] && return 0
    sleep 0.1
  done
  fail "the panel window did not appear"
}

# build_tree_panel BUILD SOURCE INI_TEXT: a copy of the build's panel in the
# work folder, with the source pictures and its own panel.ini beside it (so a
# panel.ini in the build folder does not count); sets PANEL.
build_tree_panel() {
  mkdir -p "$WORK/panel"
  cp "$1/panel" "$WORK/panel/panel"
  ln -s "$2/assets" "$WORK/panel/assets"
  printf '%b' "$3" >"$WORK/panel/panel.ini"
  PANEL=$WORK/panel/panel
}

# Main viewers at their default places: name left top width height, and the
# range of the share of lit pixels each must show. A drawn dial, horizon or
# read-out lies inside it (measured on the demo flight: IAS 0.13, CLK 0.11,
# ALT 0.11, VSI 0.06, RMI 0.13, EADI 0.38, EHSI 0.04, TAS 0.07); an empty viewer
# is all black (0), a viewer left blank by the window system all white (1).
PANEL_VIEWERS=(
  "IAS 272 64 300 300 0.06 0.5"
  "CLK 0 240 260 260 0.05 0.5"
  "ALT 1160 64 360 360 0.05 0.5"
  "VSI 1160 456 360 360 0.03 0.5"
  "RMI 272 456 300 300 0.06 0.5"
  "EADI 576 0 580 452 0.2 0.8"
  "EHSI 576 456 580 441 0.02 0.5"
  "TAS 1160 824 361 73 0.02 0.5"
)

# check_viewer_list PANEL_EXE: PANEL_VIEWERS names exactly the instruments of
# the panel's table, as its --help lists their INI sections. The places and
# lit shares above stay written out by hand: they are what the screen must
# show, checked against the picture, so they cannot come from the code that
# draws it; this check names an instrument of the table that has none.
check_viewer_list() {
  local sections listed name
  sections=$("$1" --help | sed -n 's/^Instrument sections ([^)]*)://p')
  [ -n "$sections" ] || { echo "  --help lists no instrument sections" >&2; return 1; }
  listed=$(for v in "${PANEL_VIEWERS[@]}"; do echo "${v%% *}"; done)
  local failed=0
  for name in $sections; do
    grep -qx "$name" <<<"$listed" || { echo "  $name: an instrument of the table with no pixel check in PANEL_VIEWERS" >&2; failed=1; }
  done
  for name in $listed; do
    grep -qw -- "$name" <<<"$sections" || { echo "  $name: in PANEL_VIEWERS but not an instrument of the table" >&2; failed=1; }
  done
  return $failed
}

# The black window between the instruments at the default layout: right of
# the clock, below the button (left top width height).
PANEL_BACKGROUND="100 60 160 170"

# lit_share PNG X Y W H: the share of pixels in the rectangle brighter than 15 %.
lit_share() {
  convert "$1" -crop "$4x$5+$2+$3" +repage -colorspace Gray -threshold 15% -format '%[fx:mean]' info:
}

# check_panel_picture PNG X0 Y0: every main viewer of PANEL_VIEWERS drawn (the
# window's top left corner at X0, Y0 in the picture), the space of
# PANEL_BACKGROUND between them black. Prints one line per viewer; returns 1
# when any check fails.
check_panel_picture() {
  local png=$1 x0=$2 y0=$3 failed=0 v name x y w h least most share
  for v in "${PANEL_VIEWERS[@]}"; do
    read -r name x y w h least most <<<"$v"
    share=$(lit_share "$png" $((x0 + x)) $((y0 + y)) "$w" "$h")
    if awk -v s="$share" -v l="$least" -v m="$most" 'BEGIN { exit !(s >= l && s <= m) }'; then
      echo "  $name: lit share $share (expected $least to $most)"
    else
      echo "  $name: lit share $share, expected $least to $most: not drawn" >&2
      failed=1
    fi
  done
  read -r x y w h <<<"$PANEL_BACKGROUND"
  share=$(lit_share "$png" $((x0 + x)) $((y0 + y)) "$w" "$h")
  if awk -v s="$share" 'BEGIN { exit !(s <= 0.01) }'; then
    echo "  window background: lit share $share (black)"
  else
    echo "  window background: lit share $share, expected black" >&2
    failed=1
  fi
  return $failed
}

# check_values_shown BEFORE AFTER: each main viewer of PANEL_VIEWERS (at the
# pictures' top left corner) shows something else in AFTER than in BEFORE: at
# least 0.5 % of its pixels differ by over 10 %. For a picture before and
# after the server's fixed values (scaled_panel_values.txt, which move every
# instrument away from its start: 1.3 to 25 % of each viewer's pixels in the
# kiosk tests), so that a screen that stopped showing the viewers' new frames
# is caught. Prints
# one line per viewer; returns 1 when any did not change.
check_values_shown() {
  local failed=0 v name x y w h changed share
  for v in "${PANEL_VIEWERS[@]}"; do
    read -r name x y w h _ <<<"$v"
    changed=$(compare -metric AE -fuzz 10% "$1[${w}x${h}+${x}+${y}]" "$2[${w}x${h}+${x}+${y}]" null: 2>&1)
    share=$(awk -v c="$changed" -v a=$((w * h)) 'BEGIN { printf "%.4f", c / a }')
    if awk -v s="$share" 'BEGIN { exit !(s >= 0.005) }'; then
      echo "  $name: $share of its pixels changed with the server's values"
    else
      echo "  $name: $share of its pixels changed with the server's values: the screen did not follow" >&2
      failed=1
    fi
  done
  return $failed
}

# window_box PNG WIDTH HEIGHT: "W H X Y", the box of the largest region of pure
# black pixels in the picture's top left WIDTH × HEIGHT: the panel window on
# weston's one-colour desktop. The largest, not every black pixel: weston's
# own pointer (a black arrow) may lie anywhere on its desktop.
window_box() {
  convert "$1" -crop "${2}x${3}+0+0" +repage -fill white +opaque black -define connected-components:verbose=true \
    -connected-components 8 null: |
    awk '$5 == "srgb(0,0,0)" && $4 > area { area = $4; split($2, b, /[x+]/); box = b[1] " " b[2] " " b[3] " " b[4] }
         END { print box }'
}

# start_weston SOCKET BACKEND_OPTION...: weston on a runtime folder and socket
# of its own, with a one-colour desktop without its own panel, and a screen
# larger than the panel window; waits for its socket. Sets SOCKET and
# WESTON_PID, exports XDG_RUNTIME_DIR; its log is $WORK/weston-SOCKET.log.
start_weston() {
  SOCKET=$1
  shift
  export XDG_RUNTIME_DIR=$WORK/runtime-$SOCKET
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  cat >"$WORK/weston.ini" <<INI
[core]
idle-time=0
[shell]
panel-position=none
background-color=0xff204060
locking=false
INI
  weston "$@" --socket="$SOCKET" --width=1900 --height=1000 --config="$WORK/weston.ini" >"$WORK/weston-$SOCKET.log" 2>&1 &
  WESTON_PID=$!
  PIDS+=($WESTON_PID)
  local i
  for i in $(seq 100); do
    [ -S "$XDG_RUNTIME_DIR/$SOCKET" ] && return 0
    sleep 0.1
  done
  fail "weston did not start (socket $SOCKET)"
}

# wait_for_wayland_viewers LOG: waits up to 30 s until the panel writing LOG
# says that its viewers draw; skips where Qt's Wayland plugin is missing.
# Fails (returns 1) when they never do.
wait_for_wayland_viewers() {
  local i
  for i in $(seq 300); do
    grep -q ' panel: viewers draw' "$1" && return 0
    grep -q 'Could not find the Qt platform plugin "wayland"' "$1" &&
      skip "Qt's Wayland platform plugin is not installed (package qt6-wayland)"
    sleep 0.1
  done
  return 1
}

# connect_and_check NAME WHAT: Ctrl+C in the panel window $WID, then once it has
# registered and flown $FLY s, a picture of the window in
# $BUILD/test-pictures/NAME.png, whose instruments must be drawn.
connect_and_check() {
  sleep 1
  # Ctrl+C with the keyboard focus on the window and the pointer on its bare
  # background (X gives a key to the window under the pointer inside the focus
  # window); again, up to three times, if a busy machine lost it.
  local attempt
  for attempt in 1 2 3; do
    xdotool mousemove --window "$WID" 3 50
    xdotool windowfocus --sync "$WID"
    xdotool key ctrl+c
    registered_within 50 && break
    echo "no registration $attempt: Ctrl+C again"
  done
  wait_registered
  sleep "$FLY"
  mkdir -p "$BUILD/test-pictures"
  PICTURE=$BUILD/test-pictures/$1.png
  import -window "$WID" "$PICTURE" || fail "no screenshot"
  echo "$2, $FLY s into the demo flight ($PICTURE):"
  check_panel_picture "$PICTURE" 0 0 || fail "instruments not drawn"
  echo "PASS"
}

# free_port SERVER_EXE: a free port, with nothing listening on it (the demo
# server started on it and ended again); sets PORT.
free_port() {
  start_server "$1"
  kill "${PIDS[-1]}"
  wait "${PIDS[-1]}" 2>/dev/null
  rm "$WORK/server.log"
}

# late_server SERVER_EXE STARTED DELAY: the demo server with fixed values
# (scaled_panel_values.txt) on $PORT, DELAY s after the bash time STARTED
# ($SECONDS when the panel started); the panel, trying to connect since its
# start, must register within 2 s of the server listening (both from the
# server's own log and clock).
late_server() {
  local wait_for=$(($3 - (SECONDS - $2)))
  [ "$wait_for" -le 0 ] || sleep "$wait_for"
  "$1" --port "$PORT" --script "$HERE/scaled_panel_values.txt" >"$WORK/server.log" 2>&1 &
  PIDS+=($!)
  registered_within 100 || fail "no registration within 10 s of starting the server"
  local listening registered after
  listening=$(server_clock 'listening on')
  registered=$(server_clock 'registered')
  after=$(awk -v l="$listening" -v r="$registered" 'BEGIN { printf "%.2f", r - l }')
  echo "server up $((SECONDS - $2)) s after the panel started; panel registered $after s after the server listened"
  awk -v a="$after" 'BEGIN { exit !(a >= 0 && a <= 2) }' || fail "registered $after s after the server came up, not within 2 s"
}

# server_clock TEXT: the time of day in seconds of the server's first log line with TEXT.
server_clock() {
  grep -m1 "$1" "$WORK/server.log" | awk '{ split($2, t, ":"); print t[1] * 3600 + t[2] * 60 + t[3] }'
}

# still_screen PNG CAPTURE...: the screen once it stopped changing: pictures
# taken by the command CAPTURE (which writes a PNG to standard output) a
# second apart until two are the same (60 s at most), the last into PNG.
still_screen() {
  local png=$1 i
  shift
  "$@" >"$WORK/before.png" || fail "screenshot: $*"
  for i in $(seq 60); do
    sleep 1
    "$@" >"$png" || fail "screenshot: $*"
    [ "$(compare -metric AE "$WORK/before.png" "$png" null: 2>&1)" = 0 ] && return 0
    mv "$png" "$WORK/before.png"
  done
  mv "$WORK/before.png" "$png"
  echo "the screen kept changing for 60 s; the last picture is checked"
}

# ends_with_panel PANEL_PID COMPOSITOR_PID NAME: the panel is ended; the
# compositor that started it (NAME) must end with it within 10 s.
ends_with_panel() {
  kill "$1"
  for _ in $(seq 100); do
    kill -0 "$2" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$2" 2>/dev/null && fail "$3 kept running after the panel ended"
  echo "$3 ended with the panel"
}
