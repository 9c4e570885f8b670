#!/usr/bin/env bash
# The programs step of scripts/test-windows.sh alone (`test-windows.sh
# programs`), on stand-ins for the cross-built test programs in a build folder
# named by WINDOWS_BUILD_DIR. A build folder without test programs, and one
# whose test program is no Windows program, fail; an unknown step is refused.
# With mingw-w64 installed (scripts/install-deps-windows.sh), also programs
# made for the check: a static console program passes, a console program that
# imports libstdc++'s DLL and a window (GUI) program fail; without it that
# part is skipped (status 77 at the end).
#   windows_programs_step_test.sh <source dir>
set -uo pipefail
SOURCE=$(realpath "$1")
command -v file >/dev/null || { echo "SKIP: file is missing"; exit 77; }
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
failed=0

# step EXPECTED WHAT BUILD_DIR [STEP]: runs the step from another folder;
# EXPECTED pass or fail.
step() {
  local status=0
  (cd "$WORK" && WINDOWS_BUILD_DIR=$3 bash "$SOURCE/scripts/test-windows.sh" "${4:-programs}") >"$WORK/out" 2>&1 ||
    status=$?
  if { [ "$1" = pass ] && [ "$status" = 0 ]; } || { [ "$1" = fail ] && [ "$status" != 0 ]; }; then
    echo "  $2: ${1}ed (status $status)"
  else
    echo "  $2: status $status, expected to $1" >&2
    sed 's/^/    /' "$WORK/out" >&2
    failed=1
  fi
}
# says TEXT: the last step's output holds TEXT.
says() {
  grep -qF -- "$1" "$WORK/out" || { echo "  the step did not say: $1" >&2; sed 's/^/    /' "$WORK/out" >&2; failed=1; }
}

mkdir -p "$WORK/empty/tests"
step fail "no test program" "$WORK/empty"
says "no test program in"
mkdir -p "$WORK/text/tests/app"
printf 'not a program\n' >"$WORK/text/tests/app/test_app_files.exe"
step fail "a test program that is no Windows program" "$WORK/text"
says "not a 64-bit Windows console program"
step fail "an unknown step" "$WORK/empty" no-such-step
says "no step no-such-step"

if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null || ! command -v x86_64-w64-mingw32-objdump >/dev/null; then
  echo "  mingw-w64 is missing: the programs made for the check are left out"
  [ "$failed" = 0 ] || exit 1
  echo "SKIP: part of the test (mingw-w64 is missing)"
  exit 77
fi
printf '#include <string>\n#include <cstdio>\nint main(int argc, char**) { std::string s(argc, 65); std::puts(s.c_str()); }\n' \
  >"$WORK/main.cpp"
mkdir -p "$WORK/static/tests/common" "$WORK/shared/tests/common" "$WORK/window/tests/common"
x86_64-w64-mingw32-g++-posix -O1 -static -o "$WORK/static/tests/common/test_common.exe" "$WORK/main.cpp"
x86_64-w64-mingw32-g++-posix -O1 -o "$WORK/shared/tests/common/test_common.exe" "$WORK/main.cpp"
x86_64-w64-mingw32-g++-posix -O1 -static -mwindows -o "$WORK/window/tests/common/test_common.exe" "$WORK/main.cpp"
step pass "a static console program" "$WORK/static"
says "PE32+ executable (console) x86-64"
says "imports kernel32.dll msvcrt.dll"
step fail "a console program that needs libstdc++'s DLL" "$WORK/shared"
says "libstdc++-6.dll"
step fail "a window program" "$WORK/window"
says "not a 64-bit Windows console program"

[ "$failed" = 0 ] || exit 1
echo PASS
