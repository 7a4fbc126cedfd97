# What the playback, export and writer benchmarks share: child processes
# measured by wait4, medians with their ranges, the machine's load with
# every result (playback/ChildProcess, playback/Report).
add_library(lyre_bench_common STATIC playback/ChildProcess.cpp playback/Report.cpp)
target_include_directories(lyre_bench_common PUBLIC ${CMAKE_CURRENT_LIST_DIR}/playback)
