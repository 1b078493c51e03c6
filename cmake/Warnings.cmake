# Warnings for our own targets only; outside code keeps its own.
set(QE_WARNING_FLAGS -Wall -Wextra -Wnon-virtual-dtor -Woverloaded-virtual -Wimplicit-fallthrough)
if(QE_WERROR)
  list(APPEND QE_WARNING_FLAGS -Werror)
endif()

function(qe_set_warnings target)
  target_compile_options(${target} PRIVATE ${QE_WARNING_FLAGS})
endfunction()
