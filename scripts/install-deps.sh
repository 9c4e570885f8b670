#!/usr/bin/env bash
# Installs the Debian packages the build, the panel, the demo server and the tests need.
# Only what is missing is installed; safe to run again. Needs root (or sudo).
#   bash scripts/install-deps.sh          # everything (the test command)
#   bash scripts/install-deps.sh --demo   # only what building and running the demo needs (run-demo.sh)
set -euo pipefail

# The build (GoogleTest and Google Benchmark too: build/ is configured with the
# tests and benchmarks, which the test command builds later), the panel on a
# virtual display, the screenshots of run-demo.sh.
PKGS=(
  build-essential cmake ninja-build pkg-config ccache
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev libgl-dev libglx-dev libglu1-mesa-dev libx11-dev
  libjpeg62-turbo-dev libgtest-dev libbenchmark-dev
  libgl1-mesa-dri libglx-mesa0 mesa-utils
  xvfb xdotool imagemagick
  fonts-dejavu-core fonts-liberation fonts-dseg fontconfig
  qt6-wayland
)
# The tests only: xvfb-run, xwininfo, the fuzz build (clang), Wayland runs,
# the kiosk on cage (cage 0.1.4 does not start without Xwayland; grim takes
# its screen) and on weston, the Debian package, the Turkish locale, the LAN
# stage's network namespace (ip, iptables).
if [ "${1:-}" != "--demo" ]; then
  PKGS+=(
    xauth x11-utils
    clang libclang-rt-14-dev
    weston libweston-10-dev dpkg-dev file
    cage xwayland grim
    locales
    iproute2 iptables
  )
fi

missing=()
for p in "${PKGS[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
