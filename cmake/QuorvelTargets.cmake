# qe_add_engine_library(<name> [DEPS <targets>...] [PUBLIC_DEPS <targets>...])
# One library per subsystem folder: every .cpp beside the calling CMakeLists.txt
# (and below it, unless the folder has a CMakeLists.txt of its own). Sources are
# found when CMake configures; tools/build configures before every build, so a
# new file is always picked up there (plain ninja needs "cmake ." first).
function(qe_add_engine_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PUBLIC_DEPS" ${ARGN})
  file(GLOB _sources ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT _sources)
    # Headers only, so far.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src/engine)
    target_link_libraries(${name} INTERFACE ${ARG_PUBLIC_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${_sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src/engine)
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_DEPS})
  qe_set_warnings(${name})
  # Compiled in unity batches (cmake/UnityBatches.cmake), once the folder's
  # CMakeLists.txt has added what it adds.
  cmake_language(EVAL CODE "cmake_language(DEFER CALL qe_unity_batch_library [[${name}]])")
endfunction()

# qe_add_tests(<role> LIBS <targets>...)
# Every <capability>_test.cpp beside the calling CMakeLists.txt becomes the
# CTest test <role>.<capability>. A line "// ctest-labels: a b" in the file adds
# labels; every test is labelled "unit" unless it names "gamedata" or "display".
#
# All test files of a role link into one program, test_<role>: one link per
# area instead of one per file. Each file has the object library
# test_<role>_<capability>, so what a single file needs is added to that
# target as before (target_link_libraries, target_include_directories,
# target_compile_definitions, add_dependencies); its libraries reach the
# role's program. Files whose targets compile alike compile in unity batches
# (cmake/UnityBatches.cmake), decided at the end of the calling folder. The
# CTest test runs the program on the tests of its own file (--qe_test_file,
# tests/support/testmain.cpp; a batch keeps each test's own file name), so
# each file's tests still run in a process of their own. Two files of one
# program must not define the same test or the same external name: helpers
# that only one file uses go into an anonymous namespace. A file that changes
# its whole process keeps a program of its own (see "ctest-program" below).
function(qe_add_tests role)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB _tests ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  set(_program test_${role})
  string(REPLACE "/" "_" _program ${_program})
  set(_batchable "")
  add_executable(${_program})
  target_link_libraries(${_program} PRIVATE ${ARG_LIBS} qe_test_support qe_test_main GTest::gtest)
  qe_set_warnings(${_program})
  foreach(_file IN LISTS _tests)
    get_filename_component(_base ${_file} NAME_WE)
    get_filename_component(_filename ${_file} NAME)
    string(REGEX REPLACE "_test$" "" _capability ${_base})
    set(_target test_${role}_${_capability})
    string(REPLACE "/" "_" _target ${_target})
    # A file that replaces something for its whole process (operator new,
    # the sanitizer's options, a library function it stands in for) says so
    # with a line "// ctest-program: own" and is linked alone.
    file(STRINGS ${_file} _own REGEX "^// ctest-program: own")
    file(STRINGS ${_file} _replaces REGEX "^(\\[\\[.*\\]\\] *)?void\\*? *operator (new|delete)|^extern \"C\" .*\\)$")
    if(_replaces AND NOT _own)
      message(FATAL_ERROR "${_file} replaces a function for its whole program (${_replaces}): "
        "start it with the line \"// ctest-program: own\"")
    endif()
    if(_own)
      add_executable(${_target} ${_file})
      target_link_libraries(${_target} PRIVATE ${ARG_LIBS} qe_test_support qe_test_main GTest::gtest)
      set(_runs ${_target})
    else()
      add_library(${_target} OBJECT ${_file})
      target_link_libraries(${_target} PRIVATE ${ARG_LIBS} qe_test_support GTest::gtest)
      set_target_properties(${_target} PROPERTIES QE_TEST_FILE ${_file})
      list(APPEND _batchable ${_target})
      set(_runs ${_program})
    endif()
    qe_set_warnings(${_target})
    target_compile_options(${_target} PRIVATE ${QE_TEST_CODE_FLAGS})
    if(TARGET qe_test_pch)
      # The shared header is valid only where the macros it was made with are
      # the same; the display library's flags define _REENTRANT (which the C
      # library no longer reads), so every test program defines it.
      target_precompile_headers(${_target} REUSE_FROM qe_test_pch)
      target_compile_definitions(${_target} PRIVATE _REENTRANT)
    endif()
    set(_name ${role}.${_capability})
    file(STRINGS ${_file} _label_lines REGEX "^// ctest-labels:")
    set(_labels "")
    foreach(_line IN LISTS _label_lines)
      string(REGEX REPLACE "^// ctest-labels:[ ]*" "" _line "${_line}")
      string(REPLACE " " ";" _line "${_line}")
      list(APPEND _labels ${_line})
    endforeach()
    set(_run $<TARGET_FILE:${_runs}> --qe_test_file=${_filename})
    if(QE_SANITIZE)
      # A crash of the leak check's own runtime at exit is run again once.
      set(_run ${PROJECT_SOURCE_DIR}/tools/sanitizer-run ${_run})
    endif()
    if("display" IN_LIST _labels)
      # Windows open on a virtual X server of their own.
      add_test(NAME ${_name} COMMAND ${PROJECT_SOURCE_DIR}/tools/with-xvfb ${_run})
    else()
      add_test(NAME ${_name} COMMAND ${_run})
    endif()
    if(NOT "gamedata" IN_LIST _labels AND NOT "display" IN_LIST _labels)
      list(APPEND _labels unit)
    endif()
    set(_env "QE_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
    if(QE_SANITIZE)
      list(APPEND _env "ASAN_OPTIONS=allocator_may_return_null=1:detect_stack_use_after_return=1"
                       "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
      # Leaks that lie wholly inside system libraries (the D-Bus connection a
      # display library opens) are listed beside the tests that meet them.
      if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/lsan.supp)
        list(APPEND _env "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/lsan.supp")
      endif()
    endif()
    if(QE_SANITIZE_THREAD)
      # The first race reported ends the program, so the test fails.
      list(APPEND _env "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1")
    endif()
    # A program whose tests passed but some skipped ends with status 77
    # (tests/support/testmain.h): CTest reports it as skipped, not passed.
    set_tests_properties(${_name} PROPERTIES LABELS "${_labels}" TIMEOUT 300 ENVIRONMENT "${_env}" SKIP_RETURN_CODE 77)
  endforeach()
  # The files' objects reach the program in unity batches, once the calling
  # CMakeLists.txt has added what single files need.
  cmake_language(EVAL CODE "cmake_language(DEFER CALL _qe_unity_batch_tests [[${_program}]] ${_batchable})")
endfunction()
