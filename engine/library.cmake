# The music library helper: adds exports to the library and reveals them there.
add_library(lyre_engine_library STATIC iTunesHelper.cpp)
target_include_directories(lyre_engine_library PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(lyre_engine_library PUBLIC lyre_library)
target_link_libraries(lyre_engine INTERFACE lyre_engine_library)
