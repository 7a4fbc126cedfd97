# The application under load and under faults, through real events on real
# windows: many documents at once, random user actions, the output device
# going away, exports when quitting and when the disk or the library fails.
lyre_add_shell_test(app_stress_tests ${CMAKE_CURRENT_LIST_DIR}/StressTest.cpp)
lyre_add_shell_test(app_fault_tests ${CMAKE_CURRENT_LIST_DIR}/FaultTest.cpp)
target_link_libraries(app_fault_tests PRIVATE lyre_library)
# Quitting, closing the last window and minimising, with exports running.
lyre_add_shell_test(app_quit_tests ${CMAKE_CURRENT_LIST_DIR}/QuitTest.cpp)
target_link_libraries(app_quit_tests PRIVATE lyre_library lyre_test_http)
foreach(test app_stress_tests app_fault_tests app_quit_tests)
  target_include_directories(${test} PRIVATE ${CMAKE_SOURCE_DIR}/tests/app)
endforeach()
