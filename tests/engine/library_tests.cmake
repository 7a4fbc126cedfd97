lyre_add_gtest(engine_library_tests
  SOURCES ITunesHelperTest.cpp
  LIBS lyre_engine_library)
target_include_directories(engine_library_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/library)
