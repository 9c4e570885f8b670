#!/usr/bin/env bash
# The package step of scripts/test-arm64.sh alone (`test-arm64.sh package`),
# on stand-ins for the cross-built package in an arm64 build folder named by
# ARM64_BUILD_DIR: an absolute path, and a path relative to the source folder.
# A package of two aarch64 programs (ELF headers alone) and the maintainer
# scripts passes; the same with an x86-64 program, or without its postinst,
# fails; an unknown step is refused. Needs dpkg-deb, file and apt-get.
#   arm64_package_step_test.sh <source dir>
set -uo pipefail
SOURCE=$(realpath "$1")
for tool in dpkg-deb file apt-get; do
  command -v $tool >/dev/null || { echo "SKIP: $tool is missing"; exit 77; }
done
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
failed=0

# elf MACHINE FILE: an ELF header of that machine number (183 aarch64, 62 x86-64).
elf() {
  printf '\177ELF\002\001\001\000\000\000\000\000\000\000\000\000\002\000' >"$2"
  printf '%b\000\001\000\000\000' "\\0$(printf %03o "$1")" >>"$2"
  head -c 40 /dev/zero >>"$2"
}
# package FOLDER MACHINE [no-postinst]: FOLDER/panel-corvel_1.0.0_arm64.deb with
# the panel and the demo server of that machine.
package() {
  local root=$WORK/root script
  rm -rf "$root"
  mkdir -p "$root/DEBIAN" "$root/usr/bin" "$1"
  printf 'Package: panel-corvel\nVersion: 1.0.0\nArchitecture: arm64\nMaintainer: test <test@localhost>\nDescription: stand-in\n' \
    >"$root/DEBIAN/control"
  for script in postinst prerm postrm; do
    [ "$script" = postinst ] && [ "${3:-}" = no-postinst ] && continue
    printf '#!/bin/sh\nexit 0\n' >"$root/DEBIAN/$script"
    chmod 755 "$root/DEBIAN/$script"
  done
  elf 183 "$root/usr/bin/panel-corvel"
  elf "$2" "$root/usr/bin/iocp-demo"
  chmod 755 "$root/usr/bin/"*
  dpkg-deb --root-owner-group -b "$root" "$1/panel-corvel_1.0.0_arm64.deb" >/dev/null
}
# step EXPECTED WHAT ARM64_BUILD_DIR [STEP]: runs the step from another
# folder; EXPECTED pass or fail.
step() {
  local status=0
  (cd "$WORK" && ARM64_BUILD_DIR=$3 bash "$SOURCE/scripts/test-arm64.sh" "${4:-package}") >"$WORK/out" 2>&1 || status=$?
  if { [ "$1" = pass ] && [ "$status" = 0 ]; } || { [ "$1" = fail ] && [ "$status" != 0 ]; }; then
    echo "  $2: ${1}ed (status $status)"
  else
    echo "  $2: status $status, expected to $1" >&2
    sed 's/^/    /' "$WORK/out" >&2
    failed=1
  fi
}

package "$WORK/arm64 build" 183
step pass "absolute ARM64_BUILD_DIR with a space" "$WORK/arm64 build"
grep -q '^  Inst panel-corvel:arm64 ' "$WORK/out" || { echo "  apt-get install --simulate did not install the package" >&2; failed=1; }
step pass "ARM64_BUILD_DIR relative to the source folder" "$(realpath --relative-to="$SOURCE" "$WORK/arm64 build")"
package "$WORK/x86" 62
step fail "an x86-64 program in the package" "$WORK/x86"
grep -q 'is not aarch64' "$WORK/out" || { echo "  no word of the x86-64 program" >&2; failed=1; }
package "$WORK/bare" 183 no-postinst
step fail "a package without its postinst" "$WORK/bare"
grep -q 'no postinst' "$WORK/out" || { echo "  no word of the missing postinst" >&2; failed=1; }
step fail "an unknown step" "$WORK/arm64 build" fly
grep -q 'no step fly' "$WORK/out" || { echo "  no word of the unknown step" >&2; failed=1; }

[ "$failed" = 0 ] || exit 1
echo PASS
