if(QE_SANITIZE)
  set(_qe_san -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${_qe_san})
  add_link_options(${_qe_san})
endif()

# The thread sanitizer build checks what threads share (the music thread and
# the main thread); it can't be combined with the address sanitizer.
if(QE_SANITIZE_THREAD)
  if(QE_SANITIZE)
    message(FATAL_ERROR "QE_SANITIZE and QE_SANITIZE_THREAD can't be used together")
  endif()
  set(_qe_tsan -fsanitize=thread -fno-omit-frame-pointer)
  add_compile_options(${_qe_tsan})
  add_link_options(${_qe_tsan})
endif()
