#!/usr/bin/env bash
# Configures (preset "release") and builds everything into build/ (or $BUILD_DIR).
# Extra arguments go to the configure step, e.g. -DPANEL_WERROR=ON.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
cmake --preset release -B "$BUILD_DIR" ${BUILD_TYPE:+-DCMAKE_BUILD_TYPE=$BUILD_TYPE} "$@" >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)"
