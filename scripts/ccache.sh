# shellcheck shell=bash
# Sourced by the build scripts: compile through ccache when it is installed and
# no other compiler launcher is asked for. Later builds of the same sources (a
# wiped build folder, a branch switched back, another build folder) then take
# the objects from its cache; a first build on a new machine gains nothing.
if command -v ccache >/dev/null && [ -z "${CMAKE_CXX_COMPILER_LAUNCHER:-}" ]; then
  export CMAKE_CXX_COMPILER_LAUNCHER=ccache CMAKE_C_COMPILER_LAUNCHER=ccache
fi
