# Launching: lyre FILE to its window with three buffers scheduled, lyre to its
# open panel, against ffplay to its first audio callback; and the CPU of an
# open, paused window. Run build/bench/lyre-bench-launch under xvfb-run -a.
# The program is also the lyre it measures (the same ApplicationMain and
# scenes, with a probe that reports the moment it waits for).
add_executable(lyre-bench-launch
  launch/LaunchBench.cpp launch/LaunchProbe.cpp playback/ChildProcess.cpp)
target_include_directories(lyre-bench-launch PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(lyre-bench-launch PRIVATE lyre_resources)
lyre_link_scenes(lyre-bench-launch)
target_compile_definitions(lyre-bench-launch PRIVATE
  LYRE_BENCH_MEDIA_SCRIPT="${CMAKE_CURRENT_LIST_DIR}/playback/make-media.sh"
  LYRE_BENCH_MEDIA_DIR="${CMAKE_BINARY_DIR}/bench-media")
