# What keeps a cold build small enough for a two-core machine.

# Linking: mold where it is installed (tools/setup installs it). The tests are
# many programs over large static libraries with full debug information; the
# default linker spends most of a rebuild's linking time on them.
find_program(QE_MOLD mold)
if(QE_MOLD)
  add_link_options(-fuse-ld=mold)
endif()

# The test programs' own code: no optimisation beyond what keeps it readable
# to a debugger, and line tables only (native call stacks name test functions
# with their lines; nothing needs their variables). Most of a cold build's
# compile time goes into the large test files, and most of theirs into -O2
# and full debug information. The libraries under test keep their flags.
set(QE_TEST_CODE_FLAGS -Og -g1)
