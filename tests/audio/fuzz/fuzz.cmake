# The protected-content scan under a fuzzer (tests/support/fuzz.cmake). The
# scanner depends on the C++ library only, so clang builds it on its own.
include(${CMAKE_SOURCE_DIR}/tests/support/fuzz.cmake)
set(scan_sources
  ${CMAKE_SOURCE_DIR}/platform/audio/ProtectedContentScan.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ProtectedContentFuzz.cpp)
add_executable(protected_content_seeds ${CMAKE_CURRENT_LIST_DIR}/ProtectedContentSeeds.cpp ${scan_sources})
target_include_directories(protected_content_seeds PRIVATE
  ${CMAKE_SOURCE_DIR}/platform ${CMAKE_CURRENT_LIST_DIR}/.. ${CMAKE_SOURCE_DIR}/tests/support)
lyre_add_fuzz_test(protected_content
  SEEDS protected_content_seeds
  SOURCES ${scan_sources}
  CLANG_FLAGS -I${CMAKE_SOURCE_DIR}/platform
  DICT ${CMAKE_CURRENT_LIST_DIR}/protected_content.dict
  MUTATIONS 300000)
