# Compile through ccache when it is installed. The base folder and the
# unhashed working folder let a fresh clone in another folder (as CI makes)
# hit the objects that an earlier clone cached.
find_program(QE_CCACHE ccache)
if(QE_CCACHE)
  set(_qe_launcher ${CMAKE_COMMAND} -E env
      CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}
      CCACHE_NOHASHDIR=true
      CCACHE_SLOPPINESS=pch_defines,time_macros
      ${QE_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${_qe_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${_qe_launcher})
endif()
