#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. Tests that draw run on a
# virtual X server started here (never a fixed display number) with Mesa's
# software renderer, so every machine draws the same pixels.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
export LIBGL_ALWAYS_SOFTWARE=1 QT_QPA_PLATFORM=xcb
xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" \
  ctest --test-dir build --output-on-failure -j2 --timeout 600
