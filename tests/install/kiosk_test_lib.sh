# shellcheck shell=bash
# What the two kiosk tests share (kiosk_cage_test.sh, kiosk_panel_test.sh):
# the units' files as the package installs them, checked by systemd-analyze,
# and the unit's command started as its user with its sandbox as far as it can
# be here (unit_sandbox.sh). Sourced after panel_test_lib.sh; needs root.

# The exposure systemd-analyze security --offline gives each unit, at most
# (README, Raspberry Pi: 9.2 for each before the units were confined). A unit
# that loses a setting of its sandbox scores higher and fails.
KIOSK_MAX_EXPOSURE=1.7      # panel-corvel-kiosk.service, panel-corvel-kiosk-weston.service
KIOSK_MAX_EXPOSURE_AT=1.9   # the @ units, which keep the named user's home writable
KIOSK_USER=panel-corvel

# kiosk_staged BUILD: the package's files as cpack stages them (prefix /usr)
# under $WORK/staged, for the checks that read them; sets STAGED.
kiosk_staged() {
  STAGED=$WORK/staged
  DESTDIR=$STAGED cmake --install "$1" --prefix /usr >"$WORK/install.log" 2>&1 || fail "cmake --install"
  [ -x "$1/packaging/debian/postinst" ] || [ -f "$1/packaging/debian/postinst" ] || fail "no postinst in $1/packaging/debian"
}

# unit_setting UNIT NAME: the last value of NAME in the unit's [Service] section.
unit_setting() {
  awk -v name="$2" '/^\[/ { service = ($0 == "[Service]") }
                    service && index($0, name "=") == 1 { value = substr($0, length(name) + 2) }
                    END { print value }' "$1"
}

# check_kiosk_units NAME...: the installed units NAME (panel-corvel-kiosk for
# cage) and NAME@ run as the package's user and as the named user, with the
# Wayland display in their runtime folder; they pass systemd-analyze verify,
# and their exposure is at most the figures above.
check_kiosk_units() {
  local name unit instance exposure most
  mkdir -p "$WORK/units"
  for name in "$@"; do
    for unit in "$name.service" "$name@.service"; do
      [ -f "$STAGED/usr/lib/systemd/system/$unit" ] || fail "$unit is not installed"
    done
    unit=$STAGED/usr/lib/systemd/system/$name.service
    [ "$(unit_setting "$unit" User)" = "$KIOSK_USER" ] || fail "$name.service does not run as $KIOSK_USER"
    [ "$(unit_setting "$STAGED/usr/lib/systemd/system/$name@.service" User)" = %i ] ||
      fail "$name@.service does not run as the user named after the @"
    cp "$unit" "$WORK/units/$name.service"
    cp "$STAGED/usr/lib/systemd/system/$name@.service" "$WORK/units/$name@pi.service"
  done
  command -v systemd-analyze >/dev/null || { echo "systemd-analyze is missing: the units are not analysed"; return 0; }
  for unit in "$WORK"/units/*.service; do
    instance=$(basename "$unit")
    (cd "$WORK/units" && systemd-analyze verify "./$instance") >"$WORK/verify.log" 2>&1 ||
      fail "systemd-analyze verify $instance: $(cat "$WORK/verify.log")"
    [ ! -s "$WORK/verify.log" ] || fail "systemd-analyze verify $instance: $(cat "$WORK/verify.log")"
    exposure=$(cd "$WORK/units" && systemd-analyze security --offline=true "./$instance" 2>/dev/null |
      sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\).*/\1/p')
    [ -n "$exposure" ] || fail "systemd-analyze security --offline=true $instance gave no exposure"
    most=$KIOSK_MAX_EXPOSURE
    [[ $instance != *@* ]] || most=$KIOSK_MAX_EXPOSURE_AT
    awk -v e="$exposure" -v m="$most" 'BEGIN { exit !(e <= m) }' ||
      fail "$instance: exposure $exposure, more than $most"
    echo "$instance passes systemd-analyze verify; exposure $exposure (at most $most)"
  done
}

# unit_command UNIT: the unit's ExecStart, word by word (it has no quotes),
# into UNIT_COMMAND; the environment prefix `/usr/bin/env
# XDG_RUNTIME_DIR=/run/<its RuntimeDirectory>` must stand before the
# compositor, which it returns in COMPOSITOR (UNIT_COMMAND from there on).
unit_command() {
  read -r -a UNIT_COMMAND <<<"$(unit_setting "$1" ExecStart)"
  local runtime
  runtime=$(unit_setting "$1" RuntimeDirectory)
  [ -n "$runtime" ] || fail "$(basename "$1") has no RuntimeDirectory"
  if [ "${UNIT_COMMAND[0]}" != /usr/bin/env ] || [ "${UNIT_COMMAND[1]}" != "XDG_RUNTIME_DIR=/run/$runtime" ]; then
    fail "$(basename "$1") does not put the Wayland display into /run/$runtime: ${UNIT_COMMAND[*]}"
  fi
  KIOSK_RUNTIME=/run/$runtime
  # shellcheck disable=SC2034 # for the test that sources this
  COMPOSITOR=("${UNIT_COMMAND[@]:2}")
}

# start_kiosk BUILD UNIT_NAME LOG INI OPTION...: the unit's command in its
# sandbox (unit_sandbox.sh, with those options), in a session of its own, its
# output in LOG; sets KIOSK_PID (the unit's command: the compositor).
start_kiosk() {
  mkdir "$WORK/sandbox"
  setsid unshare --mount --propagation private bash "$HERE/unit_sandbox.sh" "$1" "$2" "$WORK/sandbox" "$4" "${@:5}" \
    >"$3" 2>&1 &
  KIOSK_PID=$!
  PIDS+=("$KIOSK_PID")
  trap 'kill -KILL -- -$KIOSK_PID 2>/dev/null; cleanup' EXIT
}

# in_kiosk COMMAND...: COMMAND as the kiosk's user inside the kiosk's mount
# namespace, with its Wayland display.
in_kiosk() {
  nsenter --mount --target "$KIOSK_PID" setpriv --reuid="$KIOSK_USER" --regid="$KIOSK_USER" --init-groups \
    env XDG_RUNTIME_DIR="$KIOSK_RUNTIME" WAYLAND_DISPLAY="${KIOSK_SOCKET:-}" "$@"
}

# check_confined PID: the process runs as the kiosk's user, with no new
# privileges, an empty capability bounding set and a seccomp filter, in a
# mount namespace that is not this test's.
check_confined() {
  local status uid
  status=$(cat "/proc/$1/status") || fail "no process $1"
  uid=$(nsenter --mount --target "$KIOSK_PID" id -u "$KIOSK_USER")
  grep -qP "^Uid:\t$uid\t" <<<"$status" || fail "process $1 does not run as $KIOSK_USER ($uid): $(grep ^Uid <<<"$status")"
  grep -qP '^NoNewPrivs:\t1$' <<<"$status" || fail "process $1 may gain privileges"
  grep -qP '^CapBnd:\t0+$' <<<"$status" || fail "process $1 has capabilities in its bounding set"
  grep -qP '^Seccomp:\t2$' <<<"$status" || fail "process $1 runs without a seccomp filter"
  [ "$(readlink "/proc/$1/ns/mnt")" != "$(readlink /proc/self/ns/mnt)" ] || fail "process $1 is in this test's mount namespace"
  echo "  $(tr '\0' ' ' <"/proc/$1/cmdline" | cut -c1-60): user $KIOSK_USER ($uid), no new privileges, no capabilities, a seccomp filter, a mount namespace of its own"
}
