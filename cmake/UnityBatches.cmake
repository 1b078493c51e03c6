# Unity batches: the test files of an area, and the sources of each engine
# library, compile a few files at a time as one translation unit, so the
# headers they share are parsed and their templates instantiated once per
# batch instead of once per file. On in every build, so that a name two files
# of a batch both define fails for everyone at once, not only in CI.
#
# cmake/unitybatches.py puts the files into batches of at most
# QE_UNITY_BATCH_LINES lines, keeping apart files that define the same
# helper (anonymous namespace, static, macro). What it misses fails to
# compile: give the helper a name of its own, or take the file out of its
# batch with set_source_files_properties(<file> PROPERTIES
# SKIP_UNITY_BUILD_INCLUSION ON) in its CMakeLists.txt.
set(QE_UNITY_BATCH_LINES 3000)
# A class of one file that derives from a helper in its anonymous namespace
# (every TEST_F on a fixture there) is fine; GCC warns about it only because
# the file is included into the batch.
set(QE_UNITY_BATCH_FLAGS "")
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(QE_UNITY_BATCH_FLAGS -Wno-subobject-linkage)
endif()
find_package(Python3 REQUIRED COMPONENTS Interpreter)
# The interpreter itself, not a launcher script in front of it: the batches
# are made once per library and test area at every configure.
execute_process(COMMAND ${Python3_EXECUTABLE} -c "import sys; print(sys.executable)"
  OUTPUT_VARIABLE QE_UNITY_PYTHON OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT QE_UNITY_PYTHON)
  set(QE_UNITY_PYTHON ${Python3_EXECUTABLE})
endif()
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/unitybatches.py)

# _qe_unity_batches(<out-var> <files>...)
# Sets <out-var> to one entry per file: its batch number, or "-" for a file
# that compiles alone (one that is marked SKIP_UNITY_BUILD_INCLUSION, or that
# no other file shares a batch with).
function(_qe_unity_batches out)
  set(_files "")
  foreach(_file IN LISTS ARGN)
    get_source_file_property(_skip ${_file} SKIP_UNITY_BUILD_INCLUSION)
    if(NOT _skip)
      list(APPEND _files ${_file})
    endif()
  endforeach()
  set(_numbers "")
  if(_files)
    execute_process(
      COMMAND ${QE_UNITY_PYTHON} ${PROJECT_SOURCE_DIR}/cmake/unitybatches.py ${QE_UNITY_BATCH_LINES} ${_files}
      OUTPUT_VARIABLE _output RESULT_VARIABLE _result)
    if(NOT _result EQUAL 0)
      message(FATAL_ERROR "cmake/unitybatches.py failed (${_result})")
    endif()
    string(STRIP "${_output}" _output)
    string(REPLACE "\n" ";" _numbers "${_output}")
  endif()
  set(_all "")
  foreach(_file IN LISTS ARGN)
    list(FIND _files ${_file} _index)
    if(_index LESS 0)
      list(APPEND _all -)
    else()
      list(GET _numbers ${_index} _number)
      list(APPEND _all ${_number})
    endif()
  endforeach()
  set(${out} ${_all} PARENT_SCOPE)
endfunction()

# qe_unity_batch_library(<target>)
# Batches the C++ sources of a library (called at the end of its folder, so
# that sources and marks added after the library count).
function(qe_unity_batch_library target)
  get_target_property(_sources ${target} SOURCES)
  get_target_property(_dir ${target} SOURCE_DIR)
  set(_files "")
  foreach(_source IN LISTS _sources)
    if(_source MATCHES "\\.cpp$")
      if(NOT IS_ABSOLUTE ${_source})
        set(_source ${_dir}/${_source})
      endif()
      list(APPEND _files ${_source})
    endif()
  endforeach()
  _qe_unity_batches(_numbers ${_files})
  set(_batched FALSE)
  foreach(_file _number IN ZIP_LISTS _files _numbers)
    if(NOT _number STREQUAL "-")
      set_source_files_properties(${_file} PROPERTIES UNITY_GROUP ${target}_${_number})
      set(_batched TRUE)
    endif()
  endforeach()
  if(_batched)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
    target_compile_options(${target} PRIVATE ${QE_UNITY_BATCH_FLAGS})
  endif()
endfunction()

# _qe_unity_batch_tests(<program> <file-targets>...)
# The object libraries of an area's test files (qe_add_tests) go into the
# program in batches. Only files whose targets compile alike share a batch:
# the same libraries, include folders, definitions and options. A batch
# compiles as the target of its first file, with the batch's files as its
# sources; the targets of the other files stay for their settings (and
# compile_commands.json) but are not built.
function(_qe_unity_batch_tests program)
  set(_keys "")
  foreach(_target IN LISTS ARGN)
    get_target_property(_file ${_target} QE_TEST_FILE)
    get_target_property(_sources ${_target} SOURCES)
    list(REMOVE_ITEM _sources ${_file})
    if(_sources)
      # Files of its own beside the test file: it compiles alone.
      target_link_libraries(${program} PRIVATE ${_target})
      continue()
    endif()
    # The libraries a file links do not keep it apart: the batch's target
    # links every member's, and they all reach the one program anyway. What a
    # library brings to the compile (its include folders and definitions)
    # then reaches every file of the batch.
    set(_signature "")
    foreach(_property INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS
        COMPILE_FEATURES PRECOMPILE_HEADERS PRECOMPILE_HEADERS_REUSE_FROM LINK_OPTIONS)
      get_target_property(_value ${_target} ${_property})
      string(APPEND _signature "${_property}=${_value}\n")
    endforeach()
    string(MD5 _key "${_signature}")
    if(NOT _key IN_LIST _keys)
      list(APPEND _keys ${_key})
      set(_members_${_key} "")
    endif()
    list(APPEND _members_${_key} ${_target})
  endforeach()

  foreach(_key IN LISTS _keys)
    set(_files "")
    foreach(_target IN LISTS _members_${_key})
      get_target_property(_file ${_target} QE_TEST_FILE)
      list(APPEND _files ${_file})
    endforeach()
    _qe_unity_batches(_numbers ${_files})
    set(_carriers "")
    foreach(_target _file _number IN ZIP_LISTS _members_${_key} _files _numbers)
      if(_number STREQUAL "-")
        target_link_libraries(${program} PRIVATE ${_target})
        continue()
      endif()
      if(NOT DEFINED _carrier_${_number})
        # The batch's first file: its target compiles the whole batch.
        set(_carrier_${_number} ${_target})
        list(APPEND _carriers ${_target})
        set_target_properties(${_target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
        target_compile_options(${_target} PRIVATE ${QE_UNITY_BATCH_FLAGS})
        target_link_libraries(${program} PRIVATE ${_target})
      else()
        set(_carrier ${_carrier_${_number}})
        target_sources(${_carrier} PRIVATE ${_file})
        get_target_property(_libraries ${_target} LINK_LIBRARIES)
        if(_libraries)
          target_link_libraries(${_carrier} PRIVATE ${_libraries})
        endif()
        set_target_properties(${_target} PROPERTIES EXCLUDE_FROM_ALL ON)
        get_target_property(_depends ${_target} MANUALLY_ADDED_DEPENDENCIES)
        if(_depends)
          add_dependencies(${_carrier} ${_depends})
        endif()
      endif()
    endforeach()
    foreach(_number IN LISTS _numbers)
      unset(_carrier_${_number})
    endforeach()
  endforeach()
endfunction()
