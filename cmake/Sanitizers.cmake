if(QE_SANITIZE)
  set(_qe_san -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${_qe_san})
  add_link_options(${_qe_san})
endif()

# The thread sanitizer build checks what threads share (the music thread and
# the main thread, the links' resolver workers and the main thread); it can't
# be combined with the address sanitizer. Under its instrumentation GCC's
# uninitialised-use analysis loses track of std::optional's engaged flag and
# reports payloads that are only read when engaged (the typed natives'
# optional parameters): that one warning is left to the other builds.
if(QE_SANITIZE_THREAD)
  if(QE_SANITIZE)
    message(FATAL_ERROR "QE_SANITIZE and QE_SANITIZE_THREAD can't be used together")
  endif()
  set(_qe_tsan -fsanitize=thread -fno-omit-frame-pointer)
  add_compile_options(${_qe_tsan} -Wno-maybe-uninitialized)
  add_link_options(${_qe_tsan})
endif()
