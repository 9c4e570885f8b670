#!/usr/bin/env bash
# scripts/apt-lock.sh, as install-deps-arm64.sh uses it around `apt-get
# update`: a command that fails because another apt or dpkg holds a lock runs
# again until the lock is free, at most APT_LOCK_TRIES times; a command that
# fails for any other reason is not run again, and its status comes back.
# The command here is a stand-in that says what apt says.
#   apt_lock_test.sh <source dir>
set -uo pipefail
source "$1/scripts/apt-lock.sh"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
APT_LOCK_WAIT=0
failed=0
check() {  # check WHAT EXPECTED ACTUAL
  if [ "$2" = "$3" ]; then
    echo "  $1: $3"
  else
    echo "  $1: $3, expected $2" >&2
    failed=1
  fi
}

# fake_apt LOCKED_RUNS STATUS MESSAGE: fails with MESSAGE on standard error and
# status 100 for its first LOCKED_RUNS runs, then ends with STATUS (and
# MESSAGE again when STATUS is not 0); counts its runs in $WORK/runs.
fake_apt() {
  local runs
  runs=$(($(cat "$WORK/runs" 2>/dev/null || echo 0) + 1))
  echo "$runs" >"$WORK/runs"
  echo "Reading package lists..."
  if [ "$runs" -le "$1" ]; then
    echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)" >&2
    echo "E: Unable to lock directory /var/lib/apt/lists/" >&2
    return 100
  fi
  [ "$2" = 0 ] || echo "$3" >&2
  return "$2"
}
# run TRIES LOCKED_RUNS STATUS MESSAGE: retry_while_locked around fake_apt; sets
# STATUS_SEEN, RUNS and ERRORS (its standard error).
run() {
  rm -f "$WORK/runs"
  STATUS_SEEN=0
  APT_LOCK_TRIES=$1 retry_while_locked fake_apt "$2" "$3" "$4" >"$WORK/out" 2>"$WORK/err" || STATUS_SEEN=$?
  RUNS=$(cat "$WORK/runs")
  ERRORS=$(cat "$WORK/err")
}

echo "the lock held for 3 runs, then free:"
run 30 3 0 ""
check "status" 0 "$STATUS_SEEN"
check "runs" 4 "$RUNS"
check "apt's output passes through" "Reading package lists..." "$(sort -u "$WORK/out")"

echo "no lock, another error (a network failure):"
run 30 0 100 "E: Some index files failed to download: Temporary failure resolving the mirror"
check "status" 100 "$STATUS_SEEN"
check "runs" 1 "$RUNS"
grep -q 'Temporary failure resolving' <<<"$ERRORS" || { echo "  apt's error was not shown" >&2; failed=1; }

echo "the lock held once, then another error:"
run 30 1 2 "E: The repository does not have a Release file."
check "status" 2 "$STATUS_SEEN"
check "runs" 2 "$RUNS"

echo "the lock held longer than the tries:"
run 5 99 0 ""
check "status" 100 "$STATUS_SEEN"
check "runs" 5 "$RUNS"
grep -q 'still held after 5 tries' <<<"$ERRORS" || { echo "  no word that the lock was still held" >&2; failed=1; }

echo "dpkg's frontend lock (apt-get install):"
rm -f "$WORK/runs"
dpkg_locked_once() {
  local runs
  runs=$(($(cat "$WORK/runs" 2>/dev/null || echo 0) + 1))
  echo "$runs" >"$WORK/runs"
  [ "$runs" -gt 1 ] && return 0
  echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 77 (dpkg)" >&2
  echo "E: Unable to acquire the dpkg frontend lock (/var/lib/dpkg/lock-frontend), is another process using it?" >&2
  return 100
}
STATUS_SEEN=0
APT_LOCK_TRIES=30 retry_while_locked dpkg_locked_once >/dev/null 2>&1 || STATUS_SEEN=$?
check "status" 0 "$STATUS_SEEN"
check "runs" 2 "$(cat "$WORK/runs")"

# apt-get is a program, not a shell function: the same under `set -u`, as the
# install scripts run it.
echo "a program rather than a function, under set -u:"
cat >"$WORK/fake-apt-get" <<'EOF'
#!/usr/bin/env bash
runs=$(($(cat "$1" 2>/dev/null || echo 0) + 1))
echo "$runs" >"$1"
if [ "$runs" -le 1 ]; then
  echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)" >&2
  exit 100
fi
EOF
chmod +x "$WORK/fake-apt-get"
rm -f "$WORK/runs"
STATUS_SEEN=0
# A new shell: no $! left from the runs above.
APT_LOCK_TRIES=30 APT_LOCK_WAIT=0 bash -c 'set -u; source "$1/scripts/apt-lock.sh"; retry_while_locked "$2" "$3"' \
  bash "$1" "$WORK/fake-apt-get" "$WORK/runs" >/dev/null 2>"$WORK/err" || STATUS_SEEN=$?
check "status" 0 "$STATUS_SEEN"
check "runs" 2 "$(cat "$WORK/runs")"
if grep -q 'unbound variable' "$WORK/err"; then
  echo "  $(cat "$WORK/err")" >&2
  failed=1
fi

[ "$failed" = 0 ] || exit 1
echo PASS
