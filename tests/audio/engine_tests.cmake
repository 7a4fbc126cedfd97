lyre_add_gtest(audio_engine_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PlayerNodeRenderTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/AudioEngineTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/PlayerNodeStopTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/SdlAudioOutputTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/EngineRestTest.cpp
  LIBS lyre_audio)
