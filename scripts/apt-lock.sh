# shellcheck shell=bash
# Sourced by scripts/install-deps-arm64.sh and install-deps-windows.sh: runs
# an apt or dpkg command again while another apt or dpkg (another build on
# this machine) holds one of their locks, and gives up at once on any other
# failure; and installs what is missing of a list of packages.
#   retry_while_locked COMMAND...
#   apt_install PACKAGE...
# COMMAND's output passes through; its standard error is also read for apt's
# and dpkg's lock messages ("Could not get lock ...", "Unable to lock ...").
# While they come, COMMAND runs again every APT_LOCK_WAIT seconds (10), at
# most APT_LOCK_TRIES times in all (30). Returns COMMAND's last status.
retry_while_locked() {
  local tries=${APT_LOCK_TRIES:-30} wait=${APT_LOCK_WAIT:-10} try status errors
  errors=$(mktemp)
  for ((try = 1; ; try++)); do
    status=0
    # In braces, so that this shell makes the process substitution and $!
    # names tee (for a program's own redirection the child makes it).
    { "$@"; } 2> >(tee "$errors" >&2) || status=$?
    wait $! 2>/dev/null || true  # tee has written all of standard error
    if [ "$status" = 0 ]; then
      break
    fi
    if ! grep -qE 'Could not get lock|Unable to lock|Unable to acquire the dpkg frontend lock' "$errors"; then
      break
    fi
    if [ "$try" -ge "$tries" ]; then
      echo "apt-lock: the lock was still held after $tries tries: $*" >&2
      break
    fi
    echo "apt-lock: another apt or dpkg holds the lock; again in $wait s ($try of $tries): $*" >&2
    sleep "$wait"
  done
  rm -f "$errors"
  return "$status"
}

# apt-get as root (through sudo when not root), waiting up to 15 minutes for
# a lock that another apt or dpkg holds instead of failing.
APT_SUDO=""
if [ "$(id -u)" -ne 0 ]; then APT_SUDO="sudo"; fi
APT=(${APT_SUDO:+"$APT_SUDO"} apt-get -o DPkg::Lock::Timeout=900 -o Acquire::Retries=3)

# apt_install PACKAGE...: those of the packages not installed yet, in one
# apt-get call after a fresh package list; nothing when none is missing.
apt_install() {
  local missing=() p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  echo "installing: ${missing[*]}"
  # The package lists' lock is not covered by DPkg::Lock::Timeout: again
  # while it is held; any other failure stops here.
  DEBIAN_FRONTEND=noninteractive retry_while_locked "${APT[@]}" update -qq
  DEBIAN_FRONTEND=noninteractive "${APT[@]}" install -y -qq --no-install-recommends "${missing[@]}"
}
