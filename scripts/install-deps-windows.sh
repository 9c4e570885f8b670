#!/usr/bin/env bash
# Installs what the Windows build and its checks under wine need: the
# mingw-w64 cross compiler for 64-bit Windows with POSIX threads (std::thread
# and std::mutex), wine to run the test programs here, stb_image (the JPEG
# decoder the Windows build uses: Debian has no libjpeg for mingw), and the
# build tools of a plain build (cmake, ninja, ccache, file). GoogleTest is
# built for the target from the sources of Debian's googletest package. Only
# what is missing is installed; safe to run again. Needs root (or sudo).
#   bash scripts/install-deps-windows.sh
set -euo pipefail
cd "$(dirname "$0")/.."

export DEBIAN_FRONTEND=noninteractive
source scripts/apt-lock.sh

# wine64 holds the 64-bit loader; the wine package, the wine command that
# starts it (a 64-bit-only install has no wine32, and needs none: every test
# program is 64-bit).
PKGS=(
  cmake ninja-build ccache file
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  googletest libstb-dev
  wine wine64
)

apt_install "${PKGS[@]}"
