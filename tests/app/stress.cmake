# The application under load and under faults, through real events on real
# windows: many documents at once, random user actions, the output device
# going away, exports when quitting and when the disk or the library fails.
lyre_add_shell_test(app_stress_tests ${CMAKE_CURRENT_LIST_DIR}/StressTest.cpp)
lyre_add_shell_test(app_fault_tests ${CMAKE_CURRENT_LIST_DIR}/FaultTest.cpp)
target_link_libraries(app_fault_tests PRIVATE lyre_library)
foreach(test app_stress_tests app_fault_tests)
  target_include_directories(${test} PRIVATE ${CMAKE_SOURCE_DIR}/tests/app)
endforeach()
