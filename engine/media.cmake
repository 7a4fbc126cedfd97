# Opening a media file and decoding its audio stream: shared by the player
# and the exporter.
add_library(lyre_engine_media STATIC MediaInput.cpp StreamDecoder.cpp FrameConverter.cpp)
target_include_directories(lyre_engine_media PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(lyre_engine_media PUBLIC lyre_audio lyre_core lyre_ffmpeg)
target_link_libraries(lyre_engine INTERFACE lyre_engine_media)
