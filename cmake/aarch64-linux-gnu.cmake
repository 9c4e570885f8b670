# Cross-compiles the panel for 64-bit ARM Linux (a Raspberry Pi 3, 4 or 5 with
# a 64-bit Raspberry Pi OS or Debian) on a Debian machine that has the arm64
# architecture added (scripts/install-deps-arm64.sh):
#   cmake --preset arm64          # or -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
# Everything that depends on the target follows from here: the compilers, where
# libraries and CMake packages are found, the emulator that runs the target's
# programs during the build (the icon drawer) and under ctest, and, through
# CMAKE_SYSTEM_PROCESSOR, the Debian package's architecture (packaging/).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# Debian's multiarch layout: the arm64 libraries and their CMake packages lie
# in /usr/lib/aarch64-linux-gnu, beside the build machine's, under the same
# prefix; CMake searches lib/<this folder> of every prefix.
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)

# Qt's moc, rcc and uic run on the build machine: qt6-base-dev-tools of its
# own architecture, found through the CMake packages of the build machine's Qt.
set(QT_HOST_PATH /usr)
execute_process(COMMAND dpkg-architecture -qDEB_BUILD_MULTIARCH OUTPUT_VARIABLE _build_multiarch
                OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT _build_multiarch)
  execute_process(COMMAND gcc -print-multiarch OUTPUT_VARIABLE _build_multiarch OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/${_build_multiarch}/cmake)

# The target's programs, where the build or ctest runs them, go through
# qemu-user (package qemu-user-static).
find_program(PANEL_QEMU_AARCH64 NAMES qemu-aarch64-static qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${PANEL_QEMU_AARCH64} CACHE STRING "Runs the target's programs here")
