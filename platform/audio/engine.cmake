# The playback half: the engine, its mixer and player nodes, and the outputs.
target_sources(lyre_audio PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AudioEngine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EngineCore.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EngineRenderState.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PlayerNodeCore.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AudioOutput.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NullAudioOutput.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OfflineAudioOutput.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SdlAudioOutput.cpp)
