add_executable(lyre-bench-writer ${CMAKE_CURRENT_LIST_DIR}/AudioWriterBench.cpp)
target_link_libraries(lyre-bench-writer PRIVATE lyre_audio lyre_bench_common)
