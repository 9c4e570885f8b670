# shellcheck shell=bash
# Sourced by scripts/test-arm64.sh and scripts/test-windows.sh: a stage made
# of named steps, which run in their order, all of them or those named on the
# command line, each saying how long it took.
#   stage_steps STAGE STEP... -- "$@"  # refuses an unknown step name (exit 2)
#   if wanted STEP; then step "STAGE: what it does"; ...; fi
#   step ""                            # the last step's time
stage_steps() {
  local stage=$1 name
  shift
  STEPS=()
  while [ "$1" != -- ]; do
    STEPS+=("$1")
    shift
  done
  shift
  for name in "$@"; do
    [[ " ${STEPS[*]} " == *" $name "* ]] || { echo "$stage: no step $name (steps: ${STEPS[*]})" >&2; exit 2; }
  done
  ARGS=("$@")
  step_start=$SECONDS
}

# wanted STEP: whether STEP runs (every step when none is named).
wanted() { [ ${#ARGS[@]} -eq 0 ] || [[ " ${ARGS[*]} " == *" $1 "* ]]; }

# step NAME: the time of the step before, then NAME's start.
step() {
  [ -z "${step_name:-}" ] || echo "== $step_name: $((SECONDS - step_start)) s"
  step_name=$1
  step_start=$SECONDS
  [ -z "$step_name" ] || echo "== $step_name"
}
