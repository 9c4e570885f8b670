#!/usr/bin/env bash
# Builds the panel for a Raspberry Pi (64-bit ARM, aarch64) on this amd64
# Debian machine, from the same sources, and writes its Debian package:
#   bash scripts/build-arm64.sh              # build-arm64/panel-corvel_<version>_arm64.deb and the GL-free tests
#   bash scripts/build-arm64.sh --no-tests   # the package only
# Installs what is missing first (scripts/install-deps-arm64.sh: the arm64
# libraries, the cross compiler, qemu-user and its binfmt entry). The build
# (preset "arm64", cmake/aarch64-linux-gnu.cmake) makes the panel, the demo
# server and the icon, which is drawn by the aarch64 icon drawer under
# qemu-user; with the tests, also the GL-free test programs (as the tests name
# them: scripts/test-targets.cmake), which scripts/test-arm64.sh runs.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${ARM64_BUILD_DIR:-build-arm64}
bash scripts/install-deps-arm64.sh
source scripts/ccache.sh
bash scripts/configure.sh arm64 "$BUILD_DIR"
targets=(panel iocp-demo)
if [ "${1:-}" != --no-tests ]; then
  # shellcheck disable=SC2207 # one target name per line
  targets+=($(cmake -D BUILD_DIR="$BUILD_DIR" -D 'SELECT=-LE;^gl$' -P scripts/test-targets.cmake))
fi
cmake --build "$BUILD_DIR" -j"$(nproc)" --target "${targets[@]}"
rm -f "$BUILD_DIR"/panel-corvel_*.deb
(cd "$BUILD_DIR" && cpack -G DEB >cpack.log) || { cat "$BUILD_DIR/cpack.log" >&2; exit 1; }
deb=$(ls "$BUILD_DIR"/panel-corvel_*_arm64.deb)
echo "arm64 package: $deb"
