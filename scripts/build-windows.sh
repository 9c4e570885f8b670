#!/usr/bin/env bash
# Cross-builds the toolkit-free code for 64-bit Windows on this Debian
# machine, with mingw-w64 (POSIX threads):
#   bash scripts/build-windows.sh              # build-windows/: the libraries and their tests
# Installs what is missing first (scripts/install-deps-windows.sh). The build
# (preset "windows", cmake/x86_64-w64-mingw32.cmake) makes only what includes
# neither Qt nor a window system nor OpenGL (PANEL_CORE_ONLY): the protocol,
# the configuration, the scene model, the instruments, the event log and the
# asset folder, and their tests, as Windows programs linked -static, which
# scripts/test-windows.sh runs under wine. GoogleTest is built for the target
# from Debian's sources (/usr/src/googletest). Warnings are errors.
# WINDOWS_BUILD_DIR (build-windows) names the build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${WINDOWS_BUILD_DIR:-build-windows}
bash scripts/install-deps-windows.sh
source scripts/ccache.sh
bash scripts/configure.sh windows "$BUILD_DIR"
cmake --build "$BUILD_DIR" -j"$(nproc)"
