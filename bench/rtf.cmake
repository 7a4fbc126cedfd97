# The credits' RTF reader on growing inputs, against itself.
add_executable(lyre-bench-rtf RtfReaderBench.cpp)
target_link_libraries(lyre-bench-rtf PRIVATE lyre_rtf lyre_bench_common Qt6::Gui)
