# LYRE_SANITIZE: the sanitizers every target is built with, as a comma list
# for -fsanitize: "address,undefined" (AddressSanitizer, its leak checker and
# UndefinedBehaviorSanitizer together), "thread", or one of "address",
# "undefined". Each program of such a build carries the runtimes' default
# options (sanitizers/SanitizerOptions.cpp): a report fails the program, and
# the suppression files beside it apply to tests, to CTest's test discovery
# and to programs started by hand alike.
set(LYRE_SANITIZE "" CACHE STRING "Sanitizers to build with: address,undefined, thread, address or undefined")

if(LYRE_SANITIZE)
  string(REPLACE "," ";" sanitizers "${LYRE_SANITIZE}")
  foreach(sanitizer ${sanitizers})
    if(NOT sanitizer MATCHES "^(address|undefined|thread)$")
      message(FATAL_ERROR "LYRE_SANITIZE: unknown sanitizer '${sanitizer}' (address, undefined, thread)")
    endif()
  endforeach()
  if("thread" IN_LIST sanitizers AND "address" IN_LIST sanitizers)
    message(FATAL_ERROR "LYRE_SANITIZE: ThreadSanitizer can't be combined with AddressSanitizer")
  endif()

  add_compile_options(-fsanitize=${LYRE_SANITIZE} -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${LYRE_SANITIZE})

  # An object library linked by every program, and by programs only: the
  # runtimes look the options up in the program itself, and a library that
  # carried them too (some are linked whole) would define them twice.
  add_library(lyre_sanitizer_options OBJECT ${CMAKE_CURRENT_LIST_DIR}/sanitizers/SanitizerOptions.cpp)
  target_compile_definitions(lyre_sanitizer_options PRIVATE
    LYRE_SANITIZER_SUPPRESSIONS="${CMAKE_CURRENT_LIST_DIR}/sanitizers")
  link_libraries($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:lyre_sanitizer_options>)
endif()
