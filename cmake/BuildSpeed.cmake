# What keeps a cold build small enough for a two-core machine.

# The test programs' own code: no optimisation beyond what keeps it readable
# to a debugger, and line tables only (native call stacks name test functions
# with their lines; nothing needs their variables). Most of a cold build's
# compile time goes into the large test files, and most of theirs into -O2
# and full debug information. The libraries under test keep their flags.
set(QE_TEST_CODE_FLAGS -Og -g1)

# Links go through LLD where it is installed (tools/setup installs it): the
# test programs carry the engine's libraries with their debug information, and
# LLD links them in a third of the time the default linker takes.
option(QE_USE_LLD "Link with LLD when it is installed" ON)
if(QE_USE_LLD AND NOT QE_FUZZ)
  find_program(QE_LLD ld.lld)
  if(QE_LLD)
    include(CheckLinkerFlag)
    check_linker_flag(CXX -fuse-ld=lld QE_HAVE_FUSE_LD_LLD)
    if(QE_HAVE_FUSE_LD_LLD)
      add_link_options(-fuse-ld=lld)
    endif()
  endif()
endif()

# Both builds keep line tables only (-g1): native call stacks need no more
# than function names and source lines (core/debugsymbols_libdw.*), and the
# engine's sources compile in a sixth less time. QE_FULL_DEBUG_INFO=ON brings
# back full debug information (variables and types) for a debugger.
option(QE_FULL_DEBUG_INFO "Full debug information in the engine's libraries" OFF)
if(NOT QE_FULL_DEBUG_INFO)
  foreach(_lang C CXX)
    foreach(_config RELWITHDEBINFO DEBUG)
      string(REGEX REPLACE "(^| )-g( |$)" "\\1-g1\\2" CMAKE_${_lang}_FLAGS_${_config} "${CMAKE_${_lang}_FLAGS_${_config}}")
    endforeach()
  endforeach()
endif()

# The sanitizer build optimises at -O1, the level the sanitizers are made
# for: its call stacks keep their frames, names and lines, and its
# instrumented code compiles in two thirds of the time.
# There the tests' own code is checked by AddressSanitizer alone: the
# undefined-behaviour checks guard the engine's code, and in the test files
# they doubled the compile time. Nor does it look for uses of a test's own
# locals after their scope (the engine's code still does): that check cost
# the test files a fifth of their compile time.
if(QE_SANITIZE)
  foreach(_lang C CXX)
    foreach(_config RELWITHDEBINFO RELEASE)
      string(REGEX REPLACE "-O[23s]" "-O1" CMAKE_${_lang}_FLAGS_${_config} "${CMAKE_${_lang}_FLAGS_${_config}}")
    endforeach()
  endforeach()
  list(APPEND QE_TEST_CODE_FLAGS -fno-sanitize=undefined -fno-sanitize-address-use-after-scope)
endif()
