#!/usr/bin/env bash
# Starts an installed kiosk unit's command as systemd would, as far as that can
# be done here without systemd: the package installed under /usr and its
# postinst run (it makes the kiosk's user), all inside a mount namespace of
# this process's own, so that the machine's /usr, /etc, /var/lib and /run stay
# as they are (overlays whose changes vanish with the namespace). Then the
# unit's [Service] settings that a mount namespace, setpriv and unshare can
# give are applied, and its ExecStart is run:
#   User=, Group= (with the user's groups), NoNewPrivileges=,
#   CapabilityBoundingSet=, AmbientCapabilities=, UMask=, Environment=,
#   StateDirectory=, RuntimeDirectory= (made and owned as systemd makes them),
#   ProtectSystem=strict, ReadWritePaths=, ProtectHome=yes, PrivateTmp=,
#   PrivateMounts=, ProtectKernelTunables=, ProtectControlGroups=,
#   ProtectKernelLogs=, ProtectProc=invisible, PrivateIPC=, ProtectHostname=.
# and, through a seccomp filter made as systemd makes it (seccomp_exec of the
# build's tests/support):
#   SystemCallFilter= (allow lists), SystemCallErrorNumber=,
#   SystemCallArchitectures=native, RestrictAddressFamilies=,
#   RestrictNamespaces=yes, LockPersonality=, RestrictRealtime=,
#   RestrictSUIDSGID= (for chmod calls).
# XDG_RUNTIME_DIR is /run/user/UID, as the login session (PAMName) would set
# it. What is not applied (the device filter, which needs a cgroup, the login
# session and the console, ProtectKernelModules= and ProtectClock=, whose
# system calls need the capabilities the unit takes away anyway) is listed in
# the log, one line each, as "not applied here".
#
# Run as root by the kiosk tests, each in a new mount namespace:
#   unshare --mount --propagation private bash unit_sandbox.sh BUILD UNIT_NAME SCRATCH INI [OPTION...]
#     BUILD       the build folder (cmake --install --prefix /usr, packaging/debian/postinst)
#     UNIT_NAME   the installed unit, e.g. panel-corvel-kiosk.service
#     SCRATCH     an empty folder for the overlays' changes (a tmpfs is mounted on it)
#     INI         the text of /etc/panel-corvel/panel-corvel.ini (printf's %b)
#   options, after those:
#     --env NAME=VALUE   added to the environment (the test's stand-ins for the screen)
#     --arg WORD         appended to the unit's command line
#     --prepare COMMAND  run by bash as root once the package is installed, before the sandbox
# The last process is the unit's command itself (this script execs into it).
set -euo pipefail
BUILD=$1 UNIT_NAME=$2 SCRATCH=$3 INI=$4
shift 4
EXTRA_ENV=() EXTRA_ARGS=() PREPARE=()
while [ $# -gt 0 ]; do
  case $1 in
    --env) EXTRA_ENV+=("$2") ;;
    --arg) EXTRA_ARGS+=("$2") ;;
    --prepare) PREPARE+=("$2") ;;
    *) echo "unit_sandbox: unknown option $1" >&2; exit 2 ;;
  esac
  shift 2
done
say() { echo "unit sandbox: $*" >&2; }

# The package, installed as dpkg would put it, in overlays of the machine's folders.
mount -t tmpfs -o mode=0700 unit-sandbox "$SCRATCH"
for dir in /etc /usr /var/lib /run; do
  name=${dir//\//_}
  mkdir -p "$SCRATCH/$name.upper" "$SCRATCH/$name.work"
  mount -t overlay overlay -o "lowerdir=$dir,upperdir=$SCRATCH/$name.upper,workdir=$SCRATCH/$name.work" "$dir"
done
cmake --install "$BUILD" --prefix /usr >"$SCRATCH/install.log" 2>&1 || { cat "$SCRATCH/install.log" >&2; exit 1; }
# The build folder's programs the sandbox runs (seccomp_exec, weston's seat
# module) under a name no setting hides: the build folder may lie in /tmp,
# /root or /home, which PrivateTmp and ProtectHome hide. /run's overlay lives
# in this namespace only.
BUILD=$(cd "$BUILD" && pwd -P)
SANDBOX_BUILD=/run/unit-sandbox-build
mkdir -p "$SANDBOX_BUILD"
mount --bind "$BUILD" "$SANDBOX_BUILD"
for i in "${!EXTRA_ARGS[@]}"; do EXTRA_ARGS[i]=${EXTRA_ARGS[i]//"$BUILD/"/"$SANDBOX_BUILD/"}; done
for i in "${!EXTRA_ENV[@]}"; do EXTRA_ENV[i]=${EXTRA_ENV[i]//"$BUILD/"/"$SANDBOX_BUILD/"}; done
sh "$BUILD/packaging/debian/postinst" configure
mkdir -p /etc/panel-corvel
printf '%b' "$INI" >/etc/panel-corvel/panel-corvel.ini
for command in "${PREPARE[@]}"; do
  bash -c "$command"
done

UNIT=/usr/lib/systemd/system/$UNIT_NAME
[ -f "$UNIT" ] || { say "$UNIT is not installed"; exit 1; }
# The [Service] section's settings, NAME=VALUE, comments left out.
mapfile -t SETTINGS < <(awk '/^\[/ { service = ($0 == "[Service]") } service && /^[A-Za-z]/' "$UNIT")
values() { local s; for s in "${SETTINGS[@]}"; do [ "${s%%=*}" != "$1" ] || echo "${s#*=}"; done; }
value() { values "$1" | tail -1; }
is_on() { case $(value "$1") in yes | true | on | 1) return 0 ;; *) return 1 ;; esac; }
applied=() not_applied=()
handled() { applied+=("$@"); }

USER_NAME=$(value User)
[ -n "$USER_NAME" ] || { say "the unit names no User="; exit 1; }
GROUP_NAME=$(value Group)
GROUP_NAME=${GROUP_NAME:-$(id -gn "$USER_NAME")}
USER_ID=$(id -u "$USER_NAME")
HOME_DIR=$(getent passwd "$USER_NAME" | cut -d: -f6)
handled User Group

# The folders systemd makes for the unit, owned by its user: writable in the sandbox.
writable=()
state=$(value StateDirectory)
if [ -n "$state" ]; then
  install -d -o "$USER_NAME" -g "$GROUP_NAME" -m "$(value StateDirectoryMode | grep . || echo 0755)" "/var/lib/$state"
  writable+=("/var/lib/$state")
  handled StateDirectory
fi
runtime=$(value RuntimeDirectory)
if [ -n "$runtime" ]; then
  install -d -o "$USER_NAME" -g "$GROUP_NAME" -m "$(value RuntimeDirectoryMode | grep . || echo 0755)" "/run/$runtime"
  writable+=("/run/$runtime")
  handled RuntimeDirectory RuntimeDirectoryMode
fi
for path in $(values ReadWritePaths); do
  optional=${path#-}
  if [ "$optional" != "$path" ] && [ ! -e "$optional" ]; then continue; fi
  writable+=("$optional")
done
handled ReadWritePaths
# The session's runtime folder, as pam_systemd makes it.
install -d -o "$USER_NAME" -g "$GROUP_NAME" -m 0700 "/run/user/$USER_ID"

# The file system as systemd sets it up for the unit. The writable folders
# first become mounts of their own, which stay writable.
: >"$SCRATCH/inaccessible"
chmod 000 "$SCRATCH/inaccessible"
for path in "${writable[@]}"; do
  mount --bind "$path" "$path"
done
# Before PrivateTmp hides the scratch folder, where the inaccessible file lies.
if is_on ProtectKernelLogs; then
  for path in /proc/kmsg /dev/kmsg; do
    [ -e "$path" ] && mount --bind "$SCRATCH/inaccessible" "$path"
  done
  handled ProtectKernelLogs
fi
ro_mounts=()
if [ "$(value ProtectProc)" = invisible ]; then
  mount -t proc -o hidepid=invisible proc /proc
  handled ProtectProc
fi
if is_on PrivateTmp; then
  mount -t tmpfs -o mode=1777 private-tmp /tmp
  mount -t tmpfs -o mode=1777 private-tmp /var/tmp
  writable+=(/tmp /var/tmp)
  handled PrivateTmp
fi
if is_on ProtectHome; then
  for path in /home /root /run/user; do
    [ -d "$path" ] && mount -t tmpfs -o ro,mode=000 inaccessible "$path"
  done
  handled ProtectHome
fi
if is_on ProtectKernelTunables; then
  for path in /proc/sys /proc/sysrq-trigger; do
    [ -e "$path" ] && mount --bind "$path" "$path" && ro_mounts+=("$path")
  done
  ro_mounts+=(/sys)
  handled ProtectKernelTunables
fi
is_on ProtectControlGroups && ro_mounts+=(/sys/fs/cgroup) && handled ProtectControlGroups
is_writable() {
  local w
  for w in "${writable[@]}"; do [ "$1" != "$w" ] || return 0; done
  return 1
}
# Every mount but the API file systems (/proc, /sys, /dev) and the writable
# ones read-only; the chosen parts of /proc and /sys too.
mountpoints=$(awk '{ print $5 }' /proc/self/mountinfo)
if [ "$(value ProtectSystem)" = strict ]; then
  for mountpoint in $mountpoints; do
    case $mountpoint in /proc | /proc/* | /sys | /sys/* | /dev | /dev/*) continue ;; esac
    is_writable "$mountpoint" || ro_mounts+=("$mountpoint")
  done
  handled ProtectSystem
fi
for protected in "${ro_mounts[@]}"; do
  for mountpoint in $mountpoints "${ro_mounts[@]}"; do
    is_writable "$mountpoint" && continue
    # A mount hidden under a later one (/run/netns under /run's overlay) is
    # out of reach: its remount fails and does not matter.
    case $mountpoint in "$protected" | "$protected"/*) mount -o remount,bind,ro "$mountpoint" 2>/dev/null || true ;; esac
  done
done
# This namespace is private: mounts made inside do not reach the machine.
handled PrivateMounts

# The environment systemd gives a service of that user, then the unit's own.
environment=(PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME="$HOME_DIR"
             USER="$USER_NAME" LOGNAME="$USER_NAME" SHELL="$(getent passwd "$USER_NAME" | cut -d: -f7)"
             XDG_RUNTIME_DIR="/run/user/$USER_ID")
[ -z "$state" ] || environment+=(STATE_DIRECTORY="/var/lib/$state")
[ -z "$runtime" ] || environment+=(RUNTIME_DIRECTORY="/run/$runtime")
for assignment in $(values Environment); do
  environment+=("$assignment")
done
handled Environment
environment+=("${EXTRA_ENV[@]}")

# The unit's command (no quotes in it), then the test's arguments.
exec_start=$(value ExecStart)
read -r -a command <<<"${exec_start#[-@:+!]}"
command+=("${EXTRA_ARGS[@]}")
handled ExecStart

# Privileges: setpriv as the user with its groups, and the unit's limits.
privileges=(--reuid="$USER_NAME" --regid="$GROUP_NAME" --init-groups)
if is_on NoNewPrivileges; then privileges+=(--no-new-privs); handled NoNewPrivileges; fi
if values CapabilityBoundingSet | grep -qx ''; then
  privileges+=(--bounding-set=-all --inh-caps=-all)
  handled CapabilityBoundingSet
fi
values AmbientCapabilities | grep -qx '' && handled AmbientCapabilities
namespaces=()
if is_on PrivateIPC; then namespaces+=(--ipc); handled PrivateIPC; fi
if is_on ProtectHostname; then namespaces+=(--uts); handled ProtectHostname; fi
umask_value=$(value UMask)
if [ -n "$umask_value" ]; then umask "$umask_value"; handled UMask; fi

# The seccomp filter. Names become numbers through the C preprocessor:
# numbers NAME_PREFIX HEADER WORD...: the numbers of the macros
# NAME_PREFIX<WORD> in HEADER, one a line (words it does not define left out).
numbers() {
  local prefix=$1 header=$2
  shift 2
  { echo "#include <$header>"; printf '%s\n' "$@" | sed "s/.*/& $prefix&/"; } | cpp -P - | awk '$2 ~ /^[0-9]+$/ { print $2 }'
}
# The system calls of a group of systemd's, its groups within it expanded.
expand_calls() {
  local word
  for word in "$@"; do
    # shellcheck disable=SC2046 # one word a call
    case $word in
      @*) expand_calls $(systemd-analyze syscall-filter "$word" | tail -n +2 | sed 's/^ *//; /^#/d; /^$/d') ;;
      *) echo "$word" ;;
    esac
  done
}
SECCOMP_EXEC=$SANDBOX_BUILD/tests/support/seccomp_exec
filter=()
if [ ! -x "$SECCOMP_EXEC" ] || ! command -v cpp >/dev/null; then
  say "no $SECCOMP_EXEC or no cpp: no seccomp filter"
else
  calls=$(values SystemCallFilter)
  if [ -n "$calls" ] && [[ $calls != *"~"* ]] && command -v systemd-analyze >/dev/null; then
    # shellcheck disable=SC2046,SC2086 # one word a call
    allowed=$(numbers SYS_ sys/syscall.h $(expand_calls $calls | sort -u) | paste -sd,)
    filter+=(--allow "$allowed")
    handled SystemCallFilter
    error=$(value SystemCallErrorNumber)
    if [ -n "$error" ]; then
      filter+=(--errno "$(numbers '' errno.h "$error")")
      handled SystemCallErrorNumber
    fi
  fi
  families=$(values RestrictAddressFamilies)
  if [ -n "$families" ] && [[ $families != *"~"* ]]; then
    # shellcheck disable=SC2086 # one word a family
    filter+=(--families "$(numbers '' sys/socket.h $families | paste -sd,)")
    handled RestrictAddressFamilies
  fi
  [ "$(value RestrictNamespaces)" != yes ] || { filter+=(--restrict-namespaces); handled RestrictNamespaces; }
  ! is_on LockPersonality || { filter+=(--lock-personality); handled LockPersonality; }
  ! is_on RestrictRealtime || { filter+=(--restrict-realtime); handled RestrictRealtime; }
  ! is_on RestrictSUIDSGID || { filter+=(--restrict-suid-sgid); handled RestrictSUIDSGID; }
  [ "$(value SystemCallArchitectures)" != native ] || { filter+=(--native); handled SystemCallArchitectures; }
fi
[ ${#filter[@]} -eq 0 ] || filter=("$SECCOMP_EXEC" "${filter[@]}" --)

for setting in "${SETTINGS[@]}"; do
  name=${setting%%=*}
  [[ " ${applied[*]} " == *" $name "* ]] || [[ " ${not_applied[*]} " == *" $name "* ]] || not_applied+=("$name")
done
say "$UNIT_NAME as user $USER_NAME ($(id "$USER_NAME" | cut -d' ' -f3)), home $HOME_DIR"
say "applied: ${applied[*]}"
for name in "${not_applied[@]}"; do
  say "not applied here: $(values "$name" | sed "s/^/$name=/" | paste -sd' ')"
done
say "writable: ${writable[*]}"
if [ ${#filter[@]} -gt 0 ]; then
  shown=${filter[*]:1:${#filter[@]}-2}
  say "seccomp: ${shown/--allow ${allowed:-}/--allow ($(tr ',' '\n' <<<"${allowed:-}" | wc -l) system calls)}"
fi

say "runs: ${command[*]}"
if [ ${#namespaces[@]} -gt 0 ]; then
  exec unshare "${namespaces[@]}" setpriv "${privileges[@]}" "${filter[@]}" env -i "${environment[@]}" "${command[@]}"
fi
exec setpriv "${privileges[@]}" "${filter[@]}" env -i "${environment[@]}" "${command[@]}"
