lyre_add_gtest(audio_writer_tests
  SOURCES AudioFileTest.cpp DecodedAudio.cpp
  LIBS lyre_audio lyre_ffmpeg)
