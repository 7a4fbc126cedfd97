# Playback: decoding through the fill path, opening and seeking latency, and
# the CPU cost of real-time playback. Run build/bench/lyre-bench-playback.
add_executable(lyre-bench-playback
  playback/main.cpp playback/FillPathDecode.cpp playback/DecodeBenchmark.cpp
  playback/PlayerBenchmarks.cpp playback/DurationScanBenchmark.cpp)
target_link_libraries(lyre-bench-playback PRIVATE lyre_engine lyre_core lyre_bench_common)
target_compile_definitions(lyre-bench-playback PRIVATE
  LYRE_BENCH_MEDIA_SCRIPT="${CMAKE_CURRENT_SOURCE_DIR}/playback/make-media.sh"
  LYRE_BENCH_SCAN_MEDIA_SCRIPT="${CMAKE_CURRENT_SOURCE_DIR}/playback/make-scan-media.sh"
  LYRE_BENCH_MEDIA_DIR="${CMAKE_BINARY_DIR}/bench-media")
