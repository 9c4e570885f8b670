#!/usr/bin/env bash
# Configures a build folder with one of CMakePresets.json's presets:
#   bash scripts/configure.sh PRESET BUILD_DIR [CMAKE_ARGUMENT...]
# The presets generate Ninja; a folder configured before with another
# generator (Make) is configured afresh.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=$1 dir=$2
shift 2
fresh=()
if [ -f "$dir/CMakeCache.txt" ] && ! grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' "$dir/CMakeCache.txt"; then
  fresh=(--fresh)
fi
cmake --preset "$preset" -B "$dir" "${fresh[@]}" "$@" >/dev/null
