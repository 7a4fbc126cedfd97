lyre_add_gtest(player_tests MEDIA
  SOURCES AudioPlayerTest.cpp PlaybackTest.cpp
  LIBS lyre_engine_player lyre_test_failing_reads)
