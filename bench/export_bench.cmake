add_executable(lyre-bench-export ExportBench.cpp)
target_link_libraries(lyre-bench-export PRIVATE lyre_engine_export lyre_resources lyre_bench_common Qt6::Core)
target_compile_definitions(lyre-bench-export PRIVATE
  LYRE_BENCH_MEDIA_SCRIPT="${CMAKE_CURRENT_SOURCE_DIR}/playback/make-media.sh"
  LYRE_BENCH_MEDIA_DIR="${CMAKE_BINARY_DIR}/bench-media")
