# What keeps a cold build small enough for a two-core machine.

# The test programs' own code: no optimisation beyond what keeps it readable
# to a debugger, and line tables only (native call stacks name test functions
# with their lines; nothing needs their variables). Most of a cold build's
# compile time goes into the large test files, and most of theirs into -O2
# and full debug information. The libraries under test keep their flags.
set(QE_TEST_CODE_FLAGS -Og -g1)
