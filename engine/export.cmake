# The exporter: AudioExporter, ExportOperation and the output naming, on the
# media opening it shares with the player. Whatever links it links
# lyre_resources too, for the bundle name of the export folder.
add_library(lyre_engine_export STATIC AudioExporter.cpp ExportOperation.cpp ExportHandoff.cpp ExportNaming.cpp)
target_include_directories(lyre_engine_export PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(lyre_engine_export PUBLIC lyre_engine_media lyre_core lyre_audio lyre_ffmpeg)
target_link_libraries(lyre_engine INTERFACE lyre_engine_export)
