# shellcheck shell=bash
# Sourced by scripts/install-deps-arm64.sh: runs an apt or dpkg command again
# while another apt or dpkg (another build on this machine) holds one of
# their locks, and gives up at once on any other failure.
#   retry_while_locked COMMAND...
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
