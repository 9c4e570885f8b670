# The build targets that a selection of a build folder's tests runs, one per
# line, so that a stage builds only those:
#   cmake -D BUILD_DIR=build-asan -D "SELECT=-LE;^gl$" -P scripts/test-targets.cmake
# SELECT holds ctest's selection options (a CMake list). The list comes from
# the tests themselves (ctest --show-only), so a new test is in it without
# being named anywhere. A test runs a program of the build folder, whose file
# name is its target's (CMake's default; a target that runs another program of
# the build names it in add_dependencies, and building it builds that one too).
# A test that runs anything else (a script, a system program) may need any
# target: then "all" is printed. A name that is no target makes the build fail,
# and ctest fails a test whose program is missing: no test is left out unseen.
if(NOT BUILD_DIR)
  message(FATAL_ERROR "usage: cmake -D BUILD_DIR=<build folder> [-D SELECT=<ctest options>] -P test-targets.cmake")
endif()
get_filename_component(_build "${BUILD_DIR}" ABSOLUTE)
execute_process(COMMAND "${CMAKE_CTEST_COMMAND}" --test-dir "${_build}" --show-only=json-v1 ${SELECT}
                OUTPUT_VARIABLE _json RESULT_VARIABLE _result ERROR_VARIABLE _error)
if(NOT _result EQUAL 0)
  message(FATAL_ERROR "ctest --show-only failed in ${_build}: ${_error}")
endif()
string(JSON _count LENGTH "${_json}" tests)
set(_targets)
if(_count GREATER 0)
  math(EXPR _last "${_count} - 1")
  foreach(_i RANGE ${_last})
    string(JSON _name GET "${_json}" tests ${_i} name)
    string(JSON _program ERROR_VARIABLE _no_command GET "${_json}" tests ${_i} command 0)
    cmake_path(IS_PREFIX _build "${_program}" NORMALIZE _inside)
    if(_no_command OR NOT _inside)
      message(NOTICE "test ${_name} runs ${_program}, not a program of ${_build}: everything is built")
      set(_targets all)
      break()
    endif()
    cmake_path(GET _program FILENAME _target)
    list(APPEND _targets ${_target})
  endforeach()
endif()
list(REMOVE_DUPLICATES _targets)
list(JOIN _targets "\n" _lines)
execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${_lines}")
