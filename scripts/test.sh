#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. Tests that draw run on a
# virtual X server started here (never a fixed display number) with Mesa's
# software renderer, so every machine draws the same pixels.
#
# Warnings are errors in every build made here (PANEL_WERROR). build/ is
# configured as run-demo.sh configures it, so what that built is not built again.
#
# Every test runs once:
#   - the tests labelled `gl` (they draw or put windows on a display) in the
#     release build (build/); only what they run is built there;
#   - every other test built with AddressSanitizer and UndefinedBehaviorSanitizer
#     (preset "sanitize", build dir $BUILD_DIR-asan), or in build/ as well when
#     SKIP_SANITIZE=1 leaves the sanitizer stage out;
# and
#   - a short libFuzzer run (FUZZ_SECONDS per target, default 30; one target per
#     core at a time) of the line framing, the value-line decoder and the
#     configuration file, built with clang under the same sanitizers (preset
#     "fuzz", build dir $BUILD_DIR-fuzz), beside the sanitizer tests. A longer
#     run: see fuzz/README.md.
# Nothing else is built: `cmake --build build` builds the rest (the GL-free
# tests at -O2, the benchmarks and the measurement build: `--target
# benchmarks`). SKIP_SANITIZE=1 or SKIP_FUZZ=1 leave a stage out.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
export BUILD_DIR
bash scripts/install-deps.sh
source scripts/ccache.sh
# The configuration test reads names under a Turkish locale (whose C library
# does not fold the capital I); it skips when the locale cannot be made.
if ! locale -a 2>/dev/null | grep -qix 'tr_TR.utf8'; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO localedef -i tr_TR -f UTF-8 tr_TR.UTF-8 2>/dev/null || echo "no tr_TR.UTF-8 locale: its test will skip"
fi
# The sanitizer and fuzz builds compile in the background at idle priority
# (SCHED_IDLE, or nice 19 where chrt is missing): they take only the processor
# time that the main build and its tests leave unused (links, and tests that
# wait on timers, servers and windows), so those run as fast as they would on
# their own. They run in a session of their own,
# which Linux schedules as a group of its own (autogroup) against the main
# build's group, whatever the priority of the processes inside: the group's
# own priority is lowered as well, or the two builds would share the
# processor half and half.
SAN_DIR=${BUILD_DIR}-asan
FUZZ_DIR=${BUILD_DIR}-fuzz
idle() {
  if command -v chrt >/dev/null && chrt --idle 0 true 2>/dev/null; then chrt --idle 0 "$@"; else nice -n 19 "$@"; fi
}
# The two build at once, so that each fills the other's gaps (links, the
# sanitizer build's chain of test programs at its end).
background_builds() {
  if [ -w /proc/self/autogroup ]; then echo 19 >/proc/self/autogroup 2>/dev/null || true; fi
  local fuzz="" failed=0
  if [ "${SKIP_FUZZ:-0}" != 1 ]; then
    (bash scripts/configure.sh fuzz "$FUZZ_DIR" &&
      idle cmake --build "$FUZZ_DIR" -j"$(nproc)" --target fuzz_line_buffer fuzz_parse_response fuzz_ini_config) &
    fuzz=$!
  fi
  if [ "${SKIP_SANITIZE:-0}" != 1 ]; then
    bash scripts/configure.sh sanitize "$SAN_DIR"
    # Only what the tests not labelled gl run (and what those need: the panel,
    # the demo server), as the tests themselves name it.
    local targets
    targets=$(cmake -D BUILD_DIR="$SAN_DIR" -D 'SELECT=-LE;^gl$' -P scripts/test-targets.cmake)
    if [ -z "$targets" ]; then
      echo "no GL-free test found in $SAN_DIR" >&2
      failed=1
    else
      # shellcheck disable=SC2086 # one target name per line
      idle cmake --build "$SAN_DIR" -j"$(nproc)" --target $targets || failed=1
    fi
  fi
  if [ -n "$fuzz" ]; then wait "$fuzz" || failed=1; fi
  return "$failed"
}
BACKGROUND_LOG=$(mktemp /tmp/panel-test-builds.XXXXXX)
# In a session of its own, so that an early end (a failure, Ctrl+C) stops
# the whole build with it.
export SAN_DIR FUZZ_DIR
setsid bash -c "set -euo pipefail; $(declare -f idle background_builds); background_builds" \
  >"$BACKGROUND_LOG" 2>&1 &
BACKGROUND=$!
trap 'kill -- -$BACKGROUND 2>/dev/null || true' EXIT

# What the release build's tests run, as the tests themselves name it.
RELEASE_SELECT="-L;^gl$"
if [ "${SKIP_SANITIZE:-0}" = 1 ]; then RELEASE_SELECT=""; fi
bash scripts/build.sh --configure-only
release_targets=$(cmake -D BUILD_DIR="$BUILD_DIR" -D "SELECT=$RELEASE_SELECT" -P scripts/test-targets.cmake)
[ -n "$release_targets" ] || { echo "no test found in $BUILD_DIR" >&2; exit 1; }
# shellcheck disable=SC2086 # one target name per line
bash scripts/build.sh $release_targets

export LIBGL_ALWAYS_SOFTWARE=1 QT_QPA_PLATFORM=xcb
tests_failed=0
IFS=';' read -r -a release_select <<<"$RELEASE_SELECT"
xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" \
  ctest --test-dir "$BUILD_DIR" --output-on-failure -j2 --timeout 600 "${release_select[@]}" || tests_failed=1

echo "== waiting for the sanitizer and fuzz builds"
if ! wait $BACKGROUND; then
  tail -60 "$BACKGROUND_LOG"
  echo "the sanitizer or fuzz build failed; its whole log: $BACKGROUND_LOG" >&2
  exit 1
fi
trap - EXIT
rm -f "$BACKGROUND_LOG"
[ "$tests_failed" = 0 ] || { echo "tests failed (above)" >&2; exit 1; }

# The fuzzers: one per core at a time, each for its whole FUZZ_SECONDS (on two
# cores the three take two rounds instead of three, with the same time each).
# They run beside the sanitizer tests, which mostly wait on sockets and
# timers, at a lower priority than those.
fuzz_stage() {
  fuzz_one() {
    local t=$1 work
    work=$(mktemp -d "/tmp/panel-fuzz-$t.XXXXXX")
    mkdir -p "$work/corpus"
    cp "fuzz/corpus/$t/"* "$work/corpus/"
    if ! "$FUZZ_DIR/fuzz/fuzz_$t" -max_total_time="${FUZZ_SECONDS:-30}" -timeout=10 -rss_limit_mb=2048 \
           -dict="fuzz/$t.dict" -artifact_prefix="$work/" "$work/corpus" >"$work/log" 2>&1; then
      tail -40 "$work/log"
      echo "fuzz_$t failed; the input that did it is in $work" >&2
      return 1
    fi
    echo "fuzz_$t: $(grep -E '^Done [0-9]+ runs' "$work/log" | tail -1), no failure"
    rm -rf "$work"
  }
  local failed=0 running=0 t
  for t in line_buffer parse_response ini_config; do
    if [ "$running" -ge "$(nproc)" ]; then
      wait -n || failed=1
      running=$((running - 1))
    fi
    fuzz_one "$t" &
    running=$((running + 1))
  done
  for _ in $(seq "$running"); do
    wait -n || failed=1
  done
  [ "$failed" = 0 ]
}

FUZZ=""
if [ "${SKIP_FUZZ:-0}" != 1 ]; then
  echo "== fuzzing the line framing, the value-line decoder and the configuration file"
  nice -n 10 bash -c "set -uo pipefail; FUZZ_DIR='$FUZZ_DIR'; $(declare -f fuzz_stage); fuzz_stage" &
  FUZZ=$!
  trap 'kill $FUZZ 2>/dev/null || true' EXIT
fi
sanitize_failed=0
if [ "${SKIP_SANITIZE:-0}" != 1 ]; then
  echo "== GL-free tests under AddressSanitizer and UndefinedBehaviorSanitizer"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$SAN_DIR" --output-on-failure -j2 --timeout 600 -LE '^gl$' || sanitize_failed=1
fi
fuzz_failed=0
if [ -n "$FUZZ" ]; then
  wait "$FUZZ" || fuzz_failed=1
  trap - EXIT
fi
[ "$sanitize_failed" = 0 ] || { echo "tests under the sanitizers failed (above)" >&2; exit 1; }
[ "$fuzz_failed" = 0 ] || { echo "a fuzz target failed (above)" >&2; exit 1; }
