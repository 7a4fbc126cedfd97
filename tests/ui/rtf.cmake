# The RTF reader: its tests, and its fuzzer (tests/support/fuzz.cmake), which
# clang builds with Qt Gui from the reader's sources.
include(${CMAKE_SOURCE_DIR}/tests/support/fuzz.cmake)
set(credits ${CMAKE_SOURCE_DIR}/resources/Credits.rtf)

lyre_add_gtest(rtf_reader_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/rtf/RtfReaderTest.cpp
  LIBS lyre_rtf)
target_compile_definitions(rtf_reader_tests PRIVATE LYRE_CREDITS_RTF="${credits}")

set(rtf_sources
  ${CMAKE_SOURCE_DIR}/platform/ui/RtfReader.cpp
  ${CMAKE_SOURCE_DIR}/platform/ui/RtfTokenizer.cpp
  ${CMAKE_SOURCE_DIR}/platform/ui/RtfVocabulary.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rtf/RtfFuzz.cpp)
add_executable(rtf_seeds ${CMAKE_CURRENT_LIST_DIR}/rtf/RtfSeeds.cpp ${CMAKE_CURRENT_LIST_DIR}/rtf/RtfFuzz.cpp)
target_link_libraries(rtf_seeds PRIVATE lyre_rtf)
target_include_directories(rtf_seeds PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
target_compile_definitions(rtf_seeds PRIVATE LYRE_CREDITS_RTF="${credits}")

lyre_add_fuzz_test(rtf
  SEEDS rtf_seeds
  SOURCES ${rtf_sources}
  LIBRARIES Qt6::Gui
  CLANG_FLAGS -I${CMAKE_SOURCE_DIR}/platform
  DICT ${CMAKE_CURRENT_LIST_DIR}/rtf/rtf.dict
  MUTATIONS 20000)
