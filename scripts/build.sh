#!/usr/bin/env bash
# Configures build/ (or $BUILD_DIR) with preset "release" and builds the named
# targets, or everything:
#   bash scripts/build.sh                    # everything: the panel, the demo server, tests, benchmarks
#   bash scripts/build.sh panel iocp-demo    # what run-demo.sh runs
#   bash scripts/build.sh --configure-only   # configure, build nothing
# Both README commands configure build/ the same way (warnings are errors), so
# the test command compiles again only what run-demo.sh has not built yet.
# ccache is used when it is installed.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
source scripts/ccache.sh
# A folder configured before the presets named Ninja is configured afresh.
fresh=""
if [ -f "$BUILD_DIR/CMakeCache.txt" ] && ! grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' "$BUILD_DIR/CMakeCache.txt"; then
  fresh=--fresh
fi
cmake --preset release -B "$BUILD_DIR" $fresh -DPANEL_WERROR=ON ${BUILD_TYPE:+-DCMAKE_BUILD_TYPE=$BUILD_TYPE} >/dev/null
[ "${1:-}" = --configure-only ] && exit 0
cmake --build "$BUILD_DIR" -j"$(nproc)" ${1:+--target "$@"}
