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
bash scripts/configure.sh release "$BUILD_DIR" -DPANEL_WERROR=ON ${BUILD_TYPE:+-DCMAKE_BUILD_TYPE=$BUILD_TYPE}
[ "${1:-}" = --configure-only ] && exit 0
cmake --build "$BUILD_DIR" -j"$(nproc)" ${1:+--target "$@"}
