# Cross-compiles the toolkit-free code (no Qt, no window system, no OpenGL) for
# 64-bit Windows with mingw-w64 on a Debian machine
# (scripts/install-deps-windows.sh):
#   cmake --preset windows        # or -DCMAKE_TOOLCHAIN_FILE=cmake/x86_64-w64-mingw32.cmake
# The top CMakeLists.txt then configures only those libraries and their tests
# (PANEL_CORE_ONLY). The compilers are mingw-w64's POSIX-threads flavour, whose
# libstdc++ has std::thread and std::mutex. Programs are linked -static, so
# that they need no DLL but Windows' own (no libstdc++, libgcc or winpthread
# DLL beside them). ctest runs them under wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# The target's headers and libraries are mingw-w64's, never the build
# machine's; programs (wine, the compilers) are the build machine's.
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# The target's programs, where ctest runs them, go through wine (its 64-bit
# loader; the wine64 package). scripts/test-windows.sh gives wine a prefix of
# its own in the build folder and starts its session before ctest.
find_program(PANEL_WINE NAMES wine REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${PANEL_WINE} CACHE STRING "Runs the target's programs here")
