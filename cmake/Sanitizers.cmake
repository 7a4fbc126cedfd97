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

  # -O1 and line tables only: half the compile time of -O2 -g under the
  # sanitizers (measured on the player view's controller), with every report
  # still naming its file and line. The tests run a little slower for it.
  set(CMAKE_C_FLAGS_RELWITHDEBINFO "-O1 -g1 -DNDEBUG")
  set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O1 -g1 -DNDEBUG")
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

# What a sanitizer build leaves out. The benchmarks are programs, not tests,
# and time nothing a sanitizer should see (lyre_sanitizer_scope(), called
# once every folder has joined). The fuzzers are clang's own AddressSanitizer and UBSan builds in every
# build already: here each fuzz test is its seeds program's deterministic run
# of mutated seeds instead, built with this build's sanitizers.
if(LYRE_SANITIZE)
  set(LYRE_LIBFUZZER OFF CACHE BOOL "clang++ can build libFuzzer targets (not in a sanitizer build)" FORCE)
endif()

function(lyre_sanitizer_scope)
  if(LYRE_SANITIZE AND LYRE_BUILD_BENCH AND EXISTS ${CMAKE_SOURCE_DIR}/bench/CMakeLists.txt)
    set_property(DIRECTORY ${CMAKE_SOURCE_DIR}/bench PROPERTY EXCLUDE_FROM_ALL ON)
  endif()
endfunction()

# lyre_leave_tests_out_under(sanitizer [program…]): in a build with that
# sanitizer, the tests of the calling folder are disabled, so that CTest
# lists them as not run, and its programs (and the named ones) are not
# built. Tests that set up fixtures stay, for others may need them. The
# caller says why, beside the call.
function(lyre_leave_tests_out_under sanitizer)
  if(NOT LYRE_SANITIZE MATCHES "${sanitizer}")
    return()
  endif()
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(test ${tests})
    get_test_property(${test} FIXTURES_SETUP setup)
    if(NOT setup)
      set_tests_properties(${test} PROPERTIES DISABLED ON)
    endif()
  endforeach()
  get_property(targets DIRECTORY PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets} ${ARGN})
    if(TARGET ${target})
      set_property(TARGET ${target} PROPERTY EXCLUDE_FROM_ALL ON)
    endif()
  endforeach()
endfunction()
