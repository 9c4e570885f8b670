#!/usr/bin/env bash
# Installs what the arm64 build and its checks under qemu need, beside the
# amd64 packages of install-deps.sh: the arm64 architecture in dpkg, the
# libraries the panel, the demo server and the GL-free tests link (arm64), the
# cross compiler, and qemu-user with its binfmt entries, so that aarch64
# programs run here (also when one aarch64 program starts another). Only what
# is missing is installed; safe to run again. Needs root (or sudo).
#   bash scripts/install-deps-arm64.sh
#
# An arm64 library and its amd64 twin must carry the same version (both are
# "Multi-Arch: same"): where the archive has a newer one than the amd64 copy
# installed, apt upgrades the amd64 copy in the same step. So the amd64 set is
# installed first and the arm64 set after a fresh package list, in one apt-get
# call that may upgrade amd64 packages alongside.
set -euo pipefail
cd "$(dirname "$0")/.."

export DEBIAN_FRONTEND=noninteractive
source scripts/apt-lock.sh

bash scripts/install-deps.sh

# The target's libraries. The panel: Qt (moc, rcc and uic stay the amd64 ones
# of qt6-base-dev-tools, which serve every architecture), OpenGL, GLU, X11,
# libjpeg. The GL-free tests: GoogleTest. Run under qemu: Mesa's drivers, the
# GLX and EGL vendors, Qt's Wayland plugin.
ARM64_PKGS=(
  qt6-base-dev:arm64 libqt6opengl6-dev:arm64 libgl-dev:arm64 libglx-dev:arm64 libglu1-mesa-dev:arm64
  libx11-dev:arm64 libjpeg62-turbo-dev:arm64 libgtest-dev:arm64
  libgl1-mesa-dri:arm64 libglx-mesa0:arm64 libegl-mesa0:arm64 qt6-wayland:arm64
)
HOST_PKGS=(crossbuild-essential-arm64 qemu-user-static binfmt-support)


# qemu and binfmt first: the arm64 packages' own install scripts run some of
# their aarch64 programs (GLib's schema compiler), which then work.
apt_install "${HOST_PKGS[@]}"

# binfmt: the kernel hands aarch64 programs to qemu. A fresh container may
# have binfmt_misc unmounted, or the entry disabled.
if [ ! -e /proc/sys/fs/binfmt_misc/register ]; then
  $APT_SUDO mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc 2>/dev/null || true
fi
if [ ! -e /proc/sys/fs/binfmt_misc/qemu-aarch64 ]; then
  $APT_SUDO update-binfmts --import qemu-aarch64 2>/dev/null || true
fi
if ! grep -qx enabled /proc/sys/fs/binfmt_misc/qemu-aarch64 2>/dev/null; then
  $APT_SUDO update-binfmts --enable qemu-aarch64 2>/dev/null || true
fi
if ! grep -qx enabled /proc/sys/fs/binfmt_misc/qemu-aarch64 2>/dev/null; then
  echo "install-deps-arm64: qemu-aarch64 is not registered with binfmt_misc (see /proc/sys/fs/binfmt_misc)" >&2
  exit 1
fi

if ! dpkg --print-foreign-architectures | grep -qx arm64; then
  echo "adding the arm64 architecture to dpkg"
  $APT_SUDO dpkg --add-architecture arm64
fi
apt_install "${ARM64_PKGS[@]}"
