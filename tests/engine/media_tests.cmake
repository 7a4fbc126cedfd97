lyre_add_gtest(media_tests MEDIA
  SOURCES MediaInputTest.cpp
  LIBS lyre_engine_media lyre_test_failing_reads)
