add_executable(export_bench ExportBench.cpp)
target_link_libraries(export_bench PRIVATE lyre_engine_export lyre_resources Qt6::Core)
