# lyre_add_fuzz_test(name SEEDS target SOURCES … [DEPENDS …] [CLANG_FLAGS …]
#                    [DICT file] [MUTATIONS n])
# A fuzzer as a test of a few seconds, named <name>_fuzz. With libFuzzer
# (clang with AddressSanitizer and UBSan), clang builds SOURCES, which define
# LLVMFuzzerTestOneInput, into <name>_fuzzer with CLANG_FLAGS, and the test
# runs it from the seeds that the SEEDS program writes (--write-seeds DIR).
# Without it, the test is the SEEDS program's own deterministic run of
# MUTATIONS mutated seeds (--mutate N; see FuzzSeeds.h).
include_guard(GLOBAL)

find_program(LYRE_CLANGXX NAMES clang++ clang++-14)
if(LYRE_CLANGXX AND NOT DEFINED LYRE_LIBFUZZER)
  set(probe ${CMAKE_BINARY_DIR}/libfuzzer_probe.cpp)
  file(WRITE ${probe} "#include <cstddef>\n#include <cstdint>\nextern \"C\" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t) { return 0; }\n")
  execute_process(COMMAND ${LYRE_CLANGXX} -fsanitize=fuzzer,address,undefined ${probe} -o ${probe}.out
                  RESULT_VARIABLE probe_result OUTPUT_QUIET ERROR_QUIET)
  if(probe_result EQUAL 0)
    set(LYRE_LIBFUZZER ON CACHE BOOL "clang++ can build libFuzzer targets")
  else()
    set(LYRE_LIBFUZZER OFF CACHE BOOL "clang++ can build libFuzzer targets")
  endif()
endif()

function(lyre_add_fuzz_test name)
  cmake_parse_arguments(F "" "SEEDS;DICT;MUTATIONS" "SOURCES;DEPENDS;CLANG_FLAGS" ${ARGN})
  if(NOT F_MUTATIONS)
    set(F_MUTATIONS 100000)
  endif()
  if(NOT LYRE_LIBFUZZER)
    add_test(NAME ${name}_fuzz COMMAND ${F_SEEDS} --mutate ${F_MUTATIONS})
    return()
  endif()
  set(corpus ${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus)
  set(fuzzer ${CMAKE_CURRENT_BINARY_DIR}/${name}_fuzzer)
  add_custom_command(OUTPUT ${fuzzer}
    COMMAND ${LYRE_CLANGXX} -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all
            ${F_CLANG_FLAGS} ${F_SOURCES} -o ${fuzzer}
    DEPENDS ${F_SOURCES} ${F_DEPENDS}
    COMMENT "Building the ${name} fuzzer with clang"
    COMMAND_EXPAND_LISTS
    VERBATIM)
  # Named apart from its output file: Ninja sees one path for both otherwise.
  add_custom_target(build_${name}_fuzzer ALL DEPENDS ${fuzzer})
  set(dict "")
  if(F_DICT)
    set(dict "-dict=${F_DICT}")
  endif()
  add_test(NAME ${name}_fuzz
    COMMAND sh -c "rm -rf \"$0\" && mkdir -p \"$0\" && \"$1\" --write-seeds \"$0\" && exec \"$2\" -max_total_time=5 -timeout=2 -rss_limit_mb=1024 -artifact_prefix=\"$0/../\" \${3:+\"$3\"} \"$0\""
            ${corpus} $<TARGET_FILE:${F_SEEDS}> ${fuzzer} "${dict}")
endfunction()
