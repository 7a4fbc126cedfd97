# The instance socket, with a stranger's end of it run under another user's id.
add_executable(lyre-test-foreign-peer ${CMAKE_CURRENT_LIST_DIR}/instance/ForeignPeer.cpp)
lyre_add_qtest(platform_instance_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/InstanceChannelTest.cpp
  LIBS lyre_platform_ui)
target_compile_definitions(platform_instance_tests PRIVATE LYRE_FOREIGN_PEER="$<TARGET_FILE:lyre-test-foreign-peer>")
add_dependencies(platform_instance_tests lyre-test-foreign-peer)
# ThreadSanitizer does not follow a fork from a process with threads (QtTest's
# watchdog among them): there the stranger is not started.
if(LYRE_SANITIZE MATCHES "thread")
  target_compile_definitions(platform_instance_tests PRIVATE LYRE_NO_CHILD_PROCESSES)
endif()
