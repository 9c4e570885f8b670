#!/usr/bin/env bash
# The LAN stage of .ci/run: the link's faults staged in a network namespace of
# the test's own (tests/install/lan_link_test.sh): a host that does not answer,
# and a server PC that vanishes for LAN_OUTAGE seconds (default 90). Needs
# root; builds the panel and the demo server in build/ (or $BUILD_DIR) if the
# test command has not. Says how long it took.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
bash scripts/install-deps.sh
bash scripts/build.sh panel iocp-demo >/dev/null
bash tests/install/lan_link_test.sh "$BUILD_DIR" "${LAN_OUTAGE:-90}"
