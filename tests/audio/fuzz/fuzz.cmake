# The protected-content scan under a fuzzer, as a test that runs a few
# seconds: libFuzzer with AddressSanitizer and UBSan when clang has them (the
# scanner depends on the C++ library only, so clang builds it on its own),
# else our deterministic mutation run. Both start from the same seeds.
set(scan_sources
  ${CMAKE_SOURCE_DIR}/platform/audio/ProtectedContentScan.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ProtectedContentFuzz.cpp)
add_executable(protected_content_seeds ${CMAKE_CURRENT_LIST_DIR}/ProtectedContentSeeds.cpp ${scan_sources})
target_include_directories(protected_content_seeds PRIVATE ${CMAKE_SOURCE_DIR}/platform ${CMAKE_CURRENT_LIST_DIR}/..)

find_program(LYRE_CLANGXX NAMES clang++ clang++-14)
if(LYRE_CLANGXX AND NOT DEFINED LYRE_LIBFUZZER)
  set(probe ${CMAKE_CURRENT_BINARY_DIR}/libfuzzer_probe.cpp)
  file(WRITE ${probe} "#include <cstddef>\n#include <cstdint>\nextern \"C\" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t) { return 0; }\n")
  execute_process(COMMAND ${LYRE_CLANGXX} -fsanitize=fuzzer,address,undefined ${probe} -o ${probe}.out
                  RESULT_VARIABLE probe_result OUTPUT_QUIET ERROR_QUIET)
  if(probe_result EQUAL 0)
    set(LYRE_LIBFUZZER ON CACHE BOOL "clang++ can build libFuzzer targets")
  else()
    set(LYRE_LIBFUZZER OFF CACHE BOOL "clang++ can build libFuzzer targets")
  endif()
endif()

set(corpus ${CMAKE_CURRENT_BINARY_DIR}/protected_content_corpus)
if(LYRE_LIBFUZZER)
  set(fuzzer ${CMAKE_CURRENT_BINARY_DIR}/protected_content_fuzzer)
  add_custom_command(OUTPUT ${fuzzer}
    COMMAND ${LYRE_CLANGXX} -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all
            -I${CMAKE_SOURCE_DIR}/platform ${scan_sources} -o ${fuzzer}
    DEPENDS ${scan_sources} ${CMAKE_SOURCE_DIR}/platform/audio/ProtectedContentScan.h
    COMMENT "Building the protected-content fuzzer with clang"
    VERBATIM)
  add_custom_target(protected_content_fuzzer ALL DEPENDS ${fuzzer})
  add_test(NAME protected_content_fuzz
    COMMAND sh -c "rm -rf \"$0\" && mkdir -p \"$0\" && \"$1\" --write-seeds \"$0\" && exec \"$2\" -max_total_time=5 -timeout=2 -rss_limit_mb=1024 -dict=\"$3\" -artifact_prefix=\"$0/../\" \"$0\""
            ${corpus} $<TARGET_FILE:protected_content_seeds> ${fuzzer} ${CMAKE_CURRENT_LIST_DIR}/protected_content.dict)
else()
  add_test(NAME protected_content_fuzz COMMAND protected_content_seeds --mutate 300000)
endif()
