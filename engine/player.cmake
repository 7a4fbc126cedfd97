# The player: AudioPlayer and its FillBufferOperation.
add_library(lyre_engine_player STATIC AudioPlayer.cpp AudioPlayerCycle.cpp FillBufferOperation.cpp)
target_include_directories(lyre_engine_player PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(lyre_engine_player PUBLIC lyre_engine_media lyre_audio lyre_core lyre_ffmpeg)
target_link_libraries(lyre_engine INTERFACE lyre_engine_player)
