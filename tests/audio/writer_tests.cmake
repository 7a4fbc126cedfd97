lyre_add_gtest(audio_writer_tests
  SOURCES AudioFileTest.cpp DecodedAudio.cpp AssetTest.cpp
  LIBS lyre_audio lyre_ffmpeg)
include(fuzz/fuzz.cmake)
