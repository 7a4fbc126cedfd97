# A flood of idle connections on the instance socket, and a second launch
# that must still be answered. Run build/bench/lyre-bench-instance-flood.
add_executable(lyre-bench-instance-flood instance/InstanceFloodBench.cpp)
target_compile_definitions(lyre-bench-instance-flood PRIVATE LYRE_BINARY="$<TARGET_FILE:lyre>")
add_dependencies(lyre-bench-instance-flood lyre)
