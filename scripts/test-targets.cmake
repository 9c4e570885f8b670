# The build targets that a selection of a build folder's tests runs, one per
# line, so that a stage builds only those:
#   cmake -D BUILD_DIR=build-asan -D "SELECT=-LE;^gl$" -P scripts/test-targets.cmake
# SELECT holds ctest's selection options (a CMake list). The list comes from
# the tests themselves (ctest --show-only), so a new test is in it without
# being named anywhere. A test runs a program of the build folder, whose file
# name is its target's (CMake's default; a target that runs another program of
# the build names it in add_dependencies, and building it builds that one too).
# A test that runs anything else (a script, a system program, a program on an X
# server of its own) names the programs of the build folder it runs in its
# REQUIRED_FILES property (ctest then also refuses to run it while one is
# missing); a test that needs nothing built names only files outside the
# build folder there (its own script); without that property it may need any
# target: then "all" is printed. A name that is no target makes the build fail,
# and ctest fails a test whose program is missing: no test is left out unseen.
# In a cross-build (cmake/aarch64-linux-gnu.cmake) ctest runs the test programs
# through the toolchain's emulator: its words before the program are skipped.
if(NOT BUILD_DIR)
  message(FATAL_ERROR "usage: cmake -D BUILD_DIR=<build folder> [-D SELECT=<ctest options>] -P test-targets.cmake")
endif()
get_filename_component(_build "${BUILD_DIR}" ABSOLUTE)

# The value (JSON) of property pname of test number index in json's test
# list; empty when the test has no such property.
function(_test_property json index pname out)
  set(${out} "" PARENT_SCOPE)
  string(JSON _props ERROR_VARIABLE _none GET "${json}" tests ${index} properties)
  if(_none)
    return()
  endif()
  string(JSON _nprops LENGTH "${_props}")
  if(_nprops EQUAL 0)
    return()
  endif()
  math(EXPR _lastprop "${_nprops} - 1")
  foreach(_p RANGE ${_lastprop})
    string(JSON _name GET "${_props}" ${_p} name)
    if(_name STREQUAL pname)
      string(JSON _value GET "${_props}" ${_p} value)
      set(${out} "${_value}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

# The program of test number index, named in json's test list, as its folder's
# CTestTestfile.cmake states it (add_test([=[name]=] "program" ...)); empty
# when it cannot be found.
function(_test_program_from_file json index name out)
  set(${out} "" PARENT_SCOPE)
  _test_property("${json}" ${index} WORKING_DIRECTORY _dir)
  if(NOT _dir OR NOT EXISTS "${_dir}/CTestTestfile.cmake")
    return()
  endif()
  file(STRINGS "${_dir}/CTestTestfile.cmake" _lines REGEX "^add_test\\(")
  foreach(_line IN LISTS _lines)
    string(FIND "${_line}" "add_test([=[${name}]=] \"" _at)
    if(_at EQUAL 0)
      # The words after the name, each in double quotes; the emulator's first.
      string(REGEX REPLACE "^add_test\\(\\[=\\[[^]]*\\]=\\] " "" _words "${_line}")
      string(REGEX MATCHALL "\"[^\"]*\"" _words "${_words}")
      string(REPLACE "\"" "" _words "${_words}")
      _skip_emulator("${_words}" _words)
      list(GET _words 0 _program)
      set(${out} "${_program}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

# The targets of the build folder's files in the REQUIRED_FILES of test
# number index (file name = target name); empty when it has none there.
# named: whether the test has the property at all.
function(_test_required_programs json index build out named)
  set(_found)
  _test_property("${json}" ${index} REQUIRED_FILES _files)
  if(_files)
    set(${named} TRUE PARENT_SCOPE)
  else()
    set(${named} FALSE PARENT_SCOPE)
  endif()
  if(_files)
    string(JSON _nfiles LENGTH "${_files}")
    if(_nfiles GREATER 0)
      math(EXPR _lastfile "${_nfiles} - 1")
      foreach(_f RANGE ${_lastfile})
        string(JSON _file GET "${_files}" ${_f})
        cmake_path(IS_PREFIX build "${_file}" NORMALIZE _inside)
        if(_inside)
          cmake_path(GET _file FILENAME _target)
          list(APPEND _found ${_target})
        endif()
      endforeach()
    endif()
  endif()
  set(${out} "${_found}" PARENT_SCOPE)
endfunction()

# The emulator (qemu-aarch64-static and its options), as the build folder's
# cache has it; none in a build for this machine.
set(_emulator)
if(EXISTS "${_build}/CMakeCache.txt")
  file(STRINGS "${_build}/CMakeCache.txt" _emulator REGEX "^CMAKE_CROSSCOMPILING_EMULATOR:[A-Z]+=")
  string(REGEX REPLACE "^[^=]*=" "" _emulator "${_emulator}")
endif()

# A test's command words without the emulator's in front of them.
function(_skip_emulator words out)
  list(LENGTH _emulator _n)
  if(_n GREATER 0)
    list(SUBLIST words 0 ${_n} _head)
    if(_head STREQUAL _emulator)
      list(SUBLIST words ${_n} -1 words)
    endif()
  endif()
  set(${out} "${words}" PARENT_SCOPE)
endfunction()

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
    set(_words)
    string(JSON _nwords ERROR_VARIABLE _no_command LENGTH "${_json}" tests ${_i} command)
    if(NOT _no_command AND _nwords GREATER 0)
      math(EXPR _lastword "${_nwords} - 1")
      foreach(_w RANGE ${_lastword})
        string(JSON _word GET "${_json}" tests ${_i} command ${_w})
        list(APPEND _words "${_word}")
      endforeach()
      _skip_emulator("${_words}" _words)
      list(GET _words 0 _program)
    else()
      set(_no_command 1)
    endif()
    if(_no_command)
      # ctest names no command for a program not built yet (a new build
      # folder): take it from the test's line in the CTestTestfile.cmake of
      # its folder, where it is written as given.
      _test_program_from_file("${_json}" ${_i} "${_name}" _program)
      if(_program)
        set(_no_command)
      endif()
    endif()
    cmake_path(IS_PREFIX _build "${_program}" NORMALIZE _inside)
    if(NOT _no_command AND _inside)
      cmake_path(GET _program FILENAME _target)
      list(APPEND _targets ${_target})
      continue()
    endif()
    _test_required_programs("${_json}" ${_i} "${_build}" _required _named)
    if(NOT _required AND _named)
      continue()  # needs nothing built
    endif()
    if(NOT _required)
      message(NOTICE "test ${_name} runs ${_program}, not a program of ${_build}, and names none in "
                     "REQUIRED_FILES: everything is built")
      set(_targets all)
      break()
    endif()
    list(APPEND _targets ${_required})
  endforeach()
endif()
list(REMOVE_DUPLICATES _targets)
list(JOIN _targets "\n" _lines)
execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${_lines}")
