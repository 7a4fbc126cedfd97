add_executable(lyre-bench-export ExportBench.cpp)
target_link_libraries(lyre-bench-export PRIVATE lyre_engine_export lyre_resources Qt6::Core)
