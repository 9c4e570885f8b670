#!/usr/bin/env bash
# Checks the Windows build of the toolkit-free code on this Debian machine,
# its tests run as Windows programs under wine (.ci/run runs it after the
# arm64 stage):
#   bash scripts/test-windows.sh
#   1. scripts/build-windows.sh: installs what is missing, cross-builds the
#      toolkit-free libraries and their tests with mingw-w64;
#   2. the programs: each test program a 64-bit Windows console program
#      (file) that imports no DLL but Windows' own (objdump -p);
#   3. the tests under wine (ctest), in a wine prefix of the build folder's
#      own, its session started before ctest and ended after it.
# Says how long each step took. Named steps run alone, in this order:
#   bash scripts/test-windows.sh programs tests    # again, on the build there is
# WINDOWS_BUILD_DIR (build-windows), relative to the source folder or
# absolute, names the build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
WINDOWS_BUILD_DIR=$(realpath -m -- "${WINDOWS_BUILD_DIR:-build-windows}")
export WINDOWS_BUILD_DIR
source scripts/stage-steps.sh
stage_steps test-windows build programs tests -- "$@"

# The DLLs a test program may import: Windows' own, present on every Windows
# (the C runtime msvcrt or the Universal CRT's api-ms-win-crt-* sets among
# them). Anything else (libstdc++-6.dll, libgcc_s_seh-1.dll,
# libwinpthread-1.dll, ...) would have to be shipped beside the program.
WINDOWS_DLLS='^(kernel32|kernelbase|ntdll|user32|gdi32|advapi32|shell32|ole32|oleaut32|ws2_32|bcrypt|crypt32|secur32|shlwapi|version|winmm|msvcrt|ucrtbase|api-ms-win-[a-z0-9-]+)\.dll$'

if wanted build; then
  step "windows: install and cross-build"
  bash scripts/build-windows.sh
fi

if wanted programs; then
  step "windows: the test programs"
  objdump=x86_64-w64-mingw32-objdump
  programs=0
  while IFS= read -r -d '' f; do
    kind=$(file -b "$f")
    case "$kind" in
      "PE32+ executable (console) x86-64"*) ;;
      *) echo "$f: not a 64-bit Windows console program: $kind" >&2; exit 1 ;;
    esac
    dlls=$("$objdump" -p "$f" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
    [ -n "$dlls" ] || { echo "$f: $objdump -p names no DLL it imports" >&2; exit 1; }
    foreign=$(grep -Ev "$WINDOWS_DLLS" <<<"$dlls" || true)
    [ -z "$foreign" ] || { echo "$f imports DLLs that are not Windows' own: $(paste -sd' ' <<<"$foreign")" >&2; exit 1; }
    programs=$((programs + 1))
    echo "  ${f#"$WINDOWS_BUILD_DIR"/}: $kind; imports $(paste -sd' ' <<<"$dlls")"
  done < <(find "$WINDOWS_BUILD_DIR/tests" -name 'test_*.exe' -type f -print0 | sort -z)
  [ "$programs" -gt 0 ] || { echo "no test program in $WINDOWS_BUILD_DIR/tests" >&2; exit 1; }
fi

if wanted tests; then
  step "windows: the tests under wine"
  # A prefix of the build folder's own, headless, without wine's Mono and
  # Gecko installers and without menu entries.
  export WINEPREFIX=$WINDOWS_BUILD_DIR/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  unset DISPLAY WAYLAND_DISPLAY
  # wine's session (its server and services) starts here, not inside ctest:
  # the services keep the standard output and error they were started with,
  # and ctest would wait for them to close. The server first, persistent
  # (-p), so that the services wineboot starts stay until wineserver -k ends
  # them; wineboot -i makes the prefix the first time (about 10 s), wineboot
  # alone starts the session in one made before (about 1 s).
  session_start=$SECONDS
  mkdir -p "$WINEPREFIX"
  # (a server left running in this prefix, by a run cut short or by hand,
  # serves as well: -p then fails, and wineserver -k below ends it too)
  wineserver -p </dev/null >/dev/null 2>&1 || true
  trap 'wineserver -k </dev/null >/dev/null 2>&1 || true' EXIT
  if [ -f "$WINEPREFIX/system.reg" ]; then
    wineboot </dev/null >/dev/null 2>&1
  else
    wineboot -i </dev/null >/dev/null 2>&1
  fi
  echo "  wine's session: $((SECONDS - session_start)) s ($(wine --version </dev/null 2>/dev/null))"
  ctest --test-dir "$WINDOWS_BUILD_DIR" --output-on-failure -j2 --timeout 600
  wineserver -k </dev/null >/dev/null 2>&1 || true
  trap - EXIT
fi
step ""
