# The CPU a document window adds to playback: its file played with the
# window shown against the player alone. Run under a display:
# xvfb-run -a build/bench/lyre-bench-player-view.
add_executable(lyre-bench-player-view PlayerViewBench.cpp playback/ChildProcess.cpp)
target_include_directories(lyre-bench-player-view PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(lyre-bench-player-view PRIVATE lyre_app lyre_resources Qt6::Widgets)
lyre_link_scenes(lyre-bench-player-view)
target_compile_definitions(lyre-bench-player-view PRIVATE
  LYRE_BENCH_MEDIA_SCRIPT="${CMAKE_CURRENT_SOURCE_DIR}/playback/make-media.sh"
  LYRE_BENCH_MEDIA_DIR="${CMAKE_BINARY_DIR}/bench-media")
