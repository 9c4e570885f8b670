#!/usr/bin/env bash
# Whole-panel benchmark: the real panel under a virtual X server with Mesa's
# software renderer, driven by iocp-demo or by bench_panel_server.
#
# Builds nothing. Build first:
#   cmake --build build --target panel iocp-demo benchmarks
# then:
#   bash bench/panel/run.sh                 # every figure, 3 runs of 60 s each
#   RUNS=5 DURATION=120 bash bench/panel/run.sh cpu-demo latency
#
# Scenarios (arguments; default all):
#   cpu-demo    CPU of the panel in the demo flight (default rate), one copy each,
#               over DURATION seconds from the take-off roll; memory (below)
#   cpu-loop    the same over the whole loop of the demo flight (LOOP seconds,
#               default 440: 7 min 20 s), whatever DURATION says
#   cpu-dual    the same with every second copy shown
#   cpu-dim     cpu-demo with the instrument lights at 30 % ([MAIN] BRIGHTNESS=30;
#               not in the default set)
#   cpu-knob    the instruments still (one script step) and the dimmer knob
#               ([MAIN] DIMMER) still at 50 %; not in the default set
#   cpu-jitter  the same with the knob flickering between 50 and 51 ten times a
#               second (iocp-demo --dimmer-alternate); not in the default set.
#               Run it alternately with cpu-knob: the two should differ by no
#               more than the runs' spread
#   cpu-silent  connected to a server that never sends
#   cpu-none    connect requested, no server running (retrying)
#   trace-demo  measurement build in the demo flight: launch to first frame of
#               every viewer, redraws per second per viewer
#   latency     measurement build, timed value lines: server write to finished
#               frame of the changed viewer (IAS, CLK, RMI, EHSI), p50 and p99
#
# Environment: BUILD_DIR (default build), RUNS (3), DURATION (60 s, measured
# after WARMUP, default 10 s), LOOP (440 s), OUT (a new temporary folder; logs
# and results), PANEL_ENV (variables for the panel only, e.g.
# "PANEL_PARTIAL_FRAMES=0"), FIRST_RUN (1: the number of the first run; runs
# already in OUT count in the report, so two builds can be run alternately,
# RUNS=1 FIRST_RUN=1, 2, 3, each into its own OUT).
# CPU is (utime + stime) / wall time from /proc/<pid>/stat over the measured
# span, in % of one core. Figures are medians over the runs.
# Memory of the cpu-* scenarios: the peak resident size over the panel's life
# (VmHWM, /proc/<pid>/status), and at the end of the measured span, read at the
# same moment: resident size (VmRSS), proportional set size (Pss: every page
# shared with other processes counted in part; /proc/<pid>/smaps_rollup) with
# its anonymous, file and shared-memory parts, and the panel's own memory:
# Anonymous (heap, stacks, anonymous mappings) and Private_Dirty (pages only it
# maps and has written). VmHWM is a peak; the others are one moment. A file
# page mapped by other processes too counts in Pss in part: Pss_File falls while
# another panel or another program drawing with Mesa runs (they share libLLVM),
# so compare builds alternately, not side by side; Anonymous and Private_Dirty
# do not depend on other processes.
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
BUILD_DIR=${BUILD_DIR:-build}
case "$BUILD_DIR" in /*) ;; *) BUILD_DIR=$ROOT/$BUILD_DIR ;; esac
RUNS=${RUNS:-3}
FIRST_RUN=${FIRST_RUN:-1}
DURATION=${DURATION:-60}
WARMUP=${WARMUP:-10}
LOOP=${LOOP:-440}
PANEL_ENV=${PANEL_ENV:-}
OUT=${OUT:-$(mktemp -d /tmp/panel-bench.XXXXXX)}
mkdir -p "$OUT"
SCENARIOS=("$@")
[ ${#SCENARIOS[@]} -eq 0 ] && SCENARIOS=(cpu-demo cpu-loop cpu-dual cpu-silent cpu-none trace-demo latency)

for exe in panel panel-trace iocp-demo bench_mono bench_panel_server; do
  [ -x "$BUILD_DIR/$exe" ] || { echo "missing $BUILD_DIR/$exe (see the build command at the top)" >&2; exit 2; }
done
for tool in Xvfb xdotool awk; do
  command -v $tool >/dev/null || { echo "missing $tool (bash scripts/install-deps.sh)" >&2; exit 2; }
done
CLK_TCK=$(getconf CLK_TCK)
export LIBGL_ALWAYS_SOFTWARE=1 QT_QPA_PLATFORM=xcb

# --- helpers -------------------------------------------------------------------
PIDS=()
cleanup() {
  local p
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${PIDS[@]}"; do wait "$p" 2>/dev/null || true; done
  PIDS=()
}
trap cleanup EXIT

# cpu_ticks PID: utime + stime of the process, in clock ticks.
cpu_ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/stat"; }
now_ns() { "$BUILD_DIR/bench_mono"; }
status_kb() { awk -v k="$2:" '$1 == k { print $2 }' "/proc/$1/status"; }

# median of numbers on standard input
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) { print "n/a"; exit }
  if (NR % 2) print v[(NR + 1) / 2]; else printf "%.4g\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# start_x DIR: a virtual X server on a free display; sets DISPLAY and XPID.
start_x() {
  local dfile=$1/display
  : > "$dfile"
  Xvfb -displayfd 5 -screen 0 1920x1080x24 -nolisten tcp 5>"$dfile" 2>"$1/xvfb.log" &
  XPID=$!
  PIDS+=("$XPID")
  local i
  for i in $(seq 100); do [ -s "$dfile" ] && break; sleep 0.1; done
  export DISPLAY=:$(head -1 "$dfile")
}

# start_server KIND DIR [IOCP_DEMO_ARGUMENT...]: iocp-demo (demo, with the
# arguments given), silent, latency or none; sets PORT and SPID.
start_server() {
  local kind=$1 dir=$2 i
  shift 2
  SPID=""
  case $kind in
    demo)
      "$BUILD_DIR/iocp-demo" --port 0 "$@" >"$dir/server.log" 2>&1 &
      SPID=$!
      for i in $(seq 100); do grep -q "listening on" "$dir/server.log" 2>/dev/null && break; sleep 0.05; done
      PORT=$(sed -n 's/.*listening on [0-9.]*:\([0-9]*\).*/\1/p' "$dir/server.log" | head -1) ;;
    silent|latency)
      "$BUILD_DIR/bench_panel_server" --mode "$kind" --port 0 --log "$dir/sent.log" >"$dir/server.log" 2>&1 &
      SPID=$!
      for i in $(seq 100); do grep -q "^port" "$dir/server.log" 2>/dev/null && break; sleep 0.05; done
      PORT=$(awk '/^port/ { print $2 }' "$dir/server.log") ;;
    none)
      # A port that nothing listens on: bind one, then let it go.
      "$BUILD_DIR/bench_panel_server" --mode silent --port 0 >"$dir/server.log" 2>&1 &
      local tmp=$!
      for i in $(seq 100); do grep -q "^port" "$dir/server.log" 2>/dev/null && break; sleep 0.05; done
      PORT=$(awk '/^port/ { print $2 }' "$dir/server.log")
      kill $tmp; wait $tmp 2>/dev/null || true ;;
  esac
  [ -n "$SPID" ] && PIDS+=("$SPID")
  [ -n "$PORT" ] || { echo "server did not start ($kind)" >&2; exit 1; }
}

# start_panel EXE DIR INI_EXTRA: copies the executable into DIR as "panel"
# with the source tree's pictures beside it (a copy outside the build folder
# does not look into the source tree), writes panel.ini, launches it (stderr to DIR/panel.err), connects with Ctrl+C;
# sets PPID_PANEL.
start_panel() {
  local exe=$1 dir=$2 extra=$3
  cp "$BUILD_DIR/$exe" "$dir/panel"
  ln -sfn "$ROOT/assets" "$dir/assets"
  printf '[IOCPSERVER]\nPORT=%s\n%b' "$PORT" "$extra" > "$dir/panel.ini"
  env $PANEL_ENV "$BUILD_DIR/bench_mono" exec "$dir/panel" 2>"$dir/panel.err" >/dev/null &
  PPID_PANEL=$!
  PIDS+=("$PPID_PANEL")
  local wid
  wid=$(timeout 30 xdotool search --sync --name "Panel Principal Corvel" | head -1)
  [ -n "$wid" ] || { echo "panel window did not appear" >&2; cat "$dir/panel.err" >&2; exit 1; }
  sleep 1
  xdotool windowfocus --sync "$wid"
  xdotool key ctrl+c
}

# measure DIR [SECONDS]: after the warm-up, CPU of the panel (and of the X
# server) over SECONDS (default DURATION); writes DIR/cpu and DIR/mem, and the
# measured span's monotonic start and end into DIR/span.
measure() {
  local dir=$1 span=${2:-$DURATION}
  sleep "$WARMUP"
  local t0 c0 x0 t1 c1 x1
  t0=$(now_ns); c0=$(cpu_ticks "$PPID_PANEL"); x0=$(cpu_ticks "$XPID")
  sleep "$span"
  t1=$(now_ns); c1=$(cpu_ticks "$PPID_PANEL"); x1=$(cpu_ticks "$XPID")
  awk -v c="$((c1 - c0))" -v x="$((x1 - x0))" -v t="$((t1 - t0))" -v hz="$CLK_TCK" \
    'BEGIN { printf "%.2f %.2f\n", 100 * c / hz / (t / 1e9), 100 * x / hz / (t / 1e9) }' > "$dir/cpu"
  echo "$(status_kb "$PPID_PANEL" VmHWM) $(status_kb "$PPID_PANEL" VmRSS)" > "$dir/mem"
  cp "/proc/$PPID_PANEL/smaps_rollup" "$dir/smaps_rollup" 2>/dev/null || : > "$dir/smaps_rollup"
  # Other processes (not the panel's X server) that map the driver's compiler
  # at that moment: they share its pages and lower Pss_File.
  local p sharers=0
  for p in /proc/[0-9]*; do
    case ${p#/proc/} in "$PPID_PANEL" | "$XPID") continue ;; esac
    grep -qs -m1 'libLLVM' "$p/maps" && sharers=$((sharers + 1))
  done
  echo "$sharers" > "$dir/sharers"
  echo "$t0 $t1" > "$dir/span"
}

# One run of a scenario in its own X server.
run_one() {
  local scenario=$1 run=$2
  local dir=$OUT/$scenario/run$run
  mkdir -p "$dir"
  start_x "$dir"
  local dual='[IAS]\nDUAL=1\n[CLK]\nDUAL=1\n[ALT]\nDUAL=1\n[VSI]\nDUAL=1\n[RMI]\nDUAL=1\n[EADI]\nDUAL=1\n[EHSI]\nDUAL=1\n'
  case $scenario in
    cpu-demo|cpu-loop) start_server demo "$dir"; start_panel panel "$dir" "" ;;
    cpu-dual)   start_server demo "$dir";    start_panel panel "$dir" "$dual" ;;
    cpu-dim)    start_server demo "$dir";    start_panel panel "$dir" '[MAIN]\nBRIGHTNESS=30\n' ;;
    cpu-knob|cpu-jitter)
      # Still instruments: one step of values, then only the knob's.
      printf '0 59=25000 72=12000 63=0 79=9000 2=14 3=30 4=0 45="VOR1" 47=1 23=1638400\n' >"$dir/still.script"
      local knob=(--script "$dir/still.script" --dimmer-variable 900 --dimmer-level 50)
      [ "$scenario" = cpu-jitter ] && knob+=(--dimmer-alternate 51)
      start_server demo "$dir" "${knob[@]}"
      start_panel panel "$dir" '[MAIN]\nDIMMER=900\n' ;;
    cpu-silent) start_server silent "$dir";  start_panel panel "$dir" "" ;;
    cpu-none)   start_server none "$dir";    start_panel panel "$dir" "" ;;
    trace-demo) start_server demo "$dir";    start_panel panel-trace "$dir" "" ;;
    latency)    start_server latency "$dir"; start_panel panel-trace "$dir" "" ;;
  esac
  if [ "$scenario" = cpu-loop ]; then measure "$dir" "$LOOP"; else measure "$dir"; fi
  # The panel must have been connected (or, with no server, retrying) all along.
  case $scenario in
    cpu-none)
      "$BUILD_DIR/bench_panel_server" --mode silent --port "$PORT" >"$dir/late-server.log" 2>&1 &
      PIDS+=("$!")
      local i
      for i in $(seq 50); do grep -q registered "$dir/late-server.log" && break; sleep 0.1; done
      grep -q registered "$dir/late-server.log" || echo "  warning: $scenario run $run: the panel was not retrying" >&2 ;;
    *)
      grep -q registered "$dir/server.log" || echo "  warning: $scenario run $run: the panel did not register" >&2 ;;
  esac
  cleanup
}

# --- analysis of the measurement build's trace ----------------------------------
# First frame of every viewer after launch, in ms; the slowest viewer last.
startup_of() {
  awk '$1 == "launch" { t0 = $2 }
       $1 == "trace" && $2 == "frame" && !($3 in first) { first[$3] = $4; order[++n] = $3 }
       END { worst = 0
             for (i = 1; i <= n; i++) { ms = (first[order[i]] - t0) / 1e6; if (ms > worst) worst = ms
                                        printf "%s %.1f\n", order[i], ms }
             printf "ALL %.1f\n", worst }' "$1/panel.err"
}

# Frames per second of every viewer within the measured span.
redraws_of() {
  read -r t0 t1 < "$1/span"
  awk -v t0="$t0" -v t1="$t1" '$1 == "trace" && $2 == "frame" { seen[$3] = 1; if ($4 >= t0 && $4 <= t1) n[$3]++ }
       END { for (v in seen) printf "%s %.2f\n", v, n[v] / ((t1 - t0) / 1e9) }' "$1/panel.err" | sort
}

# Latencies (ms) from each sent line to the first finished frame of each
# changed viewer showing its value; unmatched sends are counted as misses.
latencies_of() {
  { awk '$1 == "sent" { print $2, "S", $3, $4, $5 }' "$1/sent.log"
    awk '$1 == "trace" && $2 == "frame" { print $4, "F", $3, $5, $7, $8 }' "$1/panel.err"; } |
  sort -s -k1,1n |
  awk '{ split($(NF - 2), a, "="); split($(NF - 1), b, "="); split($NF, c, "=") }
       $2 == "S" { for (v in want) if (want[v] != "") miss[v]++
                   want["VisorIAS"] = a[2]; want["VisorCLK"] = c[2]; want["VisorRMI"] = b[2]; want["VisorEHSI"] = b[2]
                   for (v in want) at[v] = $1; next }
       $2 == "F" { v = $3; if (!(v in want) || want[v] == "") next
                   val = (v == "VisorIAS") ? a[2] : (v == "VisorCLK") ? c[2] : b[2]
                   if (val == want[v]) { printf "%s %.3f\n", v, ($1 - at[v]) / 1e6; want[v] = "" } }
       END { for (v in miss) printf "MISS %s %d\n", v, miss[v] }' |
  sort -s -k1,1 -k2,2g
}

# percentile P of numbers on standard input (nearest rank)
percentile() { sort -g | awk -v p="$1" '{ v[NR] = $1 } END { if (NR == 0) { print "n/a"; exit }
  r = int(p / 100 * NR + 0.999999); if (r < 1) r = 1; print v[r] }'; }

# --- runs ---------------------------------------------------------------------------
echo "panel benchmark: $RUNS runs x ${DURATION}s after ${WARMUP}s warm-up; results in $OUT"
echo "machine: $(nproc) cores; load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for scenario in "${SCENARIOS[@]}"; do
  for run in $(seq "$FIRST_RUN" $((FIRST_RUN + RUNS - 1))); do
    run_one "$scenario" "$run"
    echo "  $scenario run $run: cpu% panel/X $(cat "$OUT/$scenario/run$run/cpu")  load $(cut -d' ' -f1 /proc/loadavg)"
  done
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo

report() {
  local s=$1
  [ -d "$OUT/$s" ] || return 0
  local r runs=()
  for r in "$OUT/$s"/run*; do [ -f "$r/cpu" ] && runs+=("$r"); done
  [ ${#runs[@]} -gt 0 ] || return 0
  printf '%-11s CPU panel %s %% of one core (runs: %s), X server %s %%\n' "$s" \
    "$(for r in "${runs[@]}"; do cut -d' ' -f1 "$r/cpu"; done | median)" \
    "$(for r in "${runs[@]}"; do cut -d' ' -f1 "$r/cpu"; done | tr '\n' ' ' | sed 's/ $//')" \
    "$(for r in "${runs[@]}"; do cut -d' ' -f2 "$r/cpu"; done | median)"
}
for s in cpu-demo cpu-loop cpu-dual cpu-dim cpu-knob cpu-jitter cpu-silent cpu-none trace-demo latency; do report "$s"; done
# memory_mb SCENARIO FIELD: each run's figure in MB, one a line: VmHWM and
# VmRSS from the status read, the other fields from smaps_rollup.
memory_mb() {
  local r
  for r in "$OUT/$1"/run*; do
    [ -f "$r/mem" ] || continue
    case $2 in
      VmHWM) awk '{ printf "%.1f\n", $1 / 1024 }' "$r/mem" ;;
      VmRSS) awk '{ printf "%.1f\n", $2 / 1024 }' "$r/mem" ;;
      *) awk -v k="$2:" '$1 == k { printf "%.1f\n", $2 / 1024 }' "$r/smaps_rollup" ;;
    esac
  done
}
mem_fields=(VmHWM VmRSS Pss Pss_Anon Pss_File Pss_Shmem Anonymous Private_Dirty)
mem_header=0
for s in cpu-demo cpu-loop cpu-dual cpu-dim cpu-knob cpu-jitter cpu-silent cpu-none; do
  [ -n "$(memory_mb "$s" VmHWM)" ] || continue
  if [ $mem_header = 0 ]; then
    mem_header=1
    echo "memory of the panel, MB, median over runs: VmHWM is the peak resident size over its life;"
    echo "the rest were read at one moment, the end of the measured span (Pss from smaps_rollup,"
    echo "split into anonymous, file and shared-memory pages; Anonymous and Private_Dirty are its own;"
    echo "Pss_File is lower while other processes map the same libraries):"
    printf '  %-11s' scenario; printf ' %13s' "${mem_fields[@]}"; echo
  fi
  printf '  %-11s' "$s"
  for f in "${mem_fields[@]}"; do
    printf ' %13s' "$(memory_mb "$s" "$f" | median | awk '$1 == "n/a" { print; next } { printf "%.1f\n", $1 }')"
  done
  echo
done
for s in cpu-demo cpu-loop cpu-dual cpu-dim cpu-knob cpu-jitter cpu-silent cpu-none; do
  [ -n "$(memory_mb "$s" VmHWM)" ] || continue
  printf '  %-11s runs: VmHWM %s; Pss %s; Anonymous %s; other processes mapping libLLVM (its X server aside) %s\n' "$s" \
    "$(memory_mb "$s" VmHWM | tr '\n' ' ' | sed 's/ $//; s/ / \/ /g')" \
    "$(memory_mb "$s" Pss | tr '\n' ' ' | sed 's/ $//; s/ / \/ /g')" \
    "$(memory_mb "$s" Anonymous | tr '\n' ' ' | sed 's/ $//; s/ / \/ /g')" \
    "$(cat "$OUT/$s"/run*/sharers 2>/dev/null | tr '\n' ' ' | sed 's/ $//; s/ / \/ /g')"
done
trace_runs=()
for s in trace-demo latency; do [ -d "$OUT/$s" ] && trace_runs+=("$OUT/$s"/run*); done
if [ ${#trace_runs[@]} -gt 0 ]; then
  echo "start-up, launch to first frame (ms, median over ${#trace_runs[@]} runs):"
  for r in "${trace_runs[@]}"; do startup_of "$r"; done > "$OUT/startup.txt"
  for v in $(awk '{ print $1 }' "$OUT/startup.txt" | sort -u); do
    printf '  %-11s %s\n' "$v" "$(awk -v v="$v" '$1 == v { print $2 }' "$OUT/startup.txt" | median)"
  done
fi
if [ -d "$OUT/trace-demo" ]; then
  echo "redraws per second in the demo flight (median over runs):"
  for r in "$OUT"/trace-demo/run*; do redraws_of "$r"; done > "$OUT/redraws.txt"
  for v in $(awk '{ print $1 }' "$OUT/redraws.txt" | sort -u); do
    printf '  %-11s %s\n' "$v" "$(awk -v v="$v" '$1 == v { print $2 }' "$OUT/redraws.txt" | median)"
  done
fi
if [ -d "$OUT/latency" ]; then
  echo "latency, server write to finished frame (ms; median over runs of each run's p50 / p99; samples, misses):"
  for r in "$OUT"/latency/run*; do latencies_of "$r" > "$r/latency.txt"; done
  for v in VisorIAS VisorCLK VisorRMI VisorEHSI; do
    p50=$(for r in "$OUT"/latency/run*; do awk -v v="$v" '$1 == v { print $2 }' "$r/latency.txt" | percentile 50; done | median)
    p99=$(for r in "$OUT"/latency/run*; do awk -v v="$v" '$1 == v { print $2 }' "$r/latency.txt" | percentile 99; done | median)
    n=$(cat "$OUT"/latency/run*/latency.txt | awk -v v="$v" '$1 == v' | wc -l)
    m=$(cat "$OUT"/latency/run*/latency.txt | awk -v v="$v" '$1 == "MISS" && $2 == v { s += $3 } END { print s + 0 }')
    printf '  %-11s p50 %s  p99 %s  (%s samples, %s misses)\n' "$v" "$p50" "$p99" "$n" "$m"
  done
fi
