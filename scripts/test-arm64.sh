#!/usr/bin/env bash
# Checks the arm64 build on this amd64 machine, its programs run as aarch64
# code under qemu-user (.ci/run runs it after the README's test command):
#   bash scripts/test-arm64.sh
#   1. scripts/build-arm64.sh: installs what is missing, cross-builds the panel,
#      the demo server and the GL-free tests, writes the Debian package;
#   2. the package: Architecture arm64, every program in it aarch64 (file),
#      its dependencies resolve (apt-get install --simulate);
#   3. the GL-free tests under qemu-user (ctest, label gl left out, as in the
#      sanitizer stage of the test command);
#   4. the arm64 panel end to end against the amd64 one
#      (tests/install/arm64_panel_test.sh; the amd64 panel, demo server and
#      picture matcher of build/ are built when missing).
# Says how long each step took. Named steps run alone, in this order:
#   bash scripts/test-arm64.sh package tests    # again, on the build there is
# ARM64_BUILD_DIR (build-arm64) and BUILD_DIR (build), relative to the source
# folder or absolute, name the arm64 and amd64 build folders.
set -euo pipefail
cd "$(dirname "$0")/.."
ARM64_BUILD_DIR=$(realpath -m -- "${ARM64_BUILD_DIR:-build-arm64}")
BUILD_DIR=$(realpath -m -- "${BUILD_DIR:-build}")
export ARM64_BUILD_DIR BUILD_DIR
source scripts/stage-steps.sh
stage_steps test-arm64 build package tests panel -- "$@"

if wanted build; then
  step "arm64: install and cross-build"
  bash scripts/build-arm64.sh
fi

if wanted package; then
  step "arm64: the package"
  deb=$(ls "$ARM64_BUILD_DIR"/panel-corvel_*_arm64.deb)
  arch=$(dpkg-deb -f "$deb" Architecture)
  [ "$arch" = arm64 ] || { echo "$deb: Architecture $arch, not arm64" >&2; exit 1; }
  unpacked=$(mktemp -d)
  trap 'rm -rf "$unpacked"' EXIT
  dpkg-deb -x "$deb" "$unpacked"
  programs=0
  while IFS= read -r -d '' f; do
    kind=$(file -b "$f")
    case "$kind" in
      ELF*aarch64*) programs=$((programs + 1)); echo "  ${f#"$unpacked"}: $kind" | cut -c1-110 ;;
      ELF*) echo "$deb: ${f#"$unpacked"} is not aarch64: $kind" >&2; exit 1 ;;
    esac
  done < <(find "$unpacked" -type f -print0)
  [ "$programs" -ge 2 ] || { echo "$deb: $programs aarch64 programs, expected the panel and the demo server" >&2; exit 1; }
  echo "  Depends: $(dpkg-deb -f "$deb" Depends)"
  # The maintainer scripts, which make the kiosk's user.
  for script in postinst prerm postrm; do
    dpkg-deb -I "$deb" "$script" >/dev/null 2>&1 || { echo "$deb: no $script" >&2; exit 1; }
  done
  # An absolute path: apt takes a package file only by a path with a slash.
  apt-get install --simulate "$deb" >"$unpacked/simulate.log" 2>&1 ||
    { cat "$unpacked/simulate.log" >&2; echo "$deb: apt-get install --simulate failed" >&2; exit 1; }
  grep -E '^Inst ' "$unpacked/simulate.log" | sed 's/^/  /'
fi

if wanted tests; then
  step "arm64: GL-free tests under qemu-user"
  ctest --test-dir "$ARM64_BUILD_DIR" --output-on-failure -j2 --timeout 600 -LE '^gl$'
fi

if wanted panel; then
  step "arm64: the panel end to end under qemu-user, against the amd64 panel"
  bash scripts/install-deps.sh
  source scripts/ccache.sh
  bash scripts/build.sh panel iocp-demo scaled_picture_match >/dev/null
  bash tests/support/own_x_server.sh 1920x1080 \
    bash tests/install/arm64_panel_test.sh "$ARM64_BUILD_DIR" "$BUILD_DIR" .
fi
step ""
