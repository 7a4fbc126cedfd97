# The application under load, through real events on real windows: many
# documents at once, random user actions, the output device going away.
lyre_add_shell_test(app_stress_tests ${CMAKE_CURRENT_LIST_DIR}/StressTest.cpp)
target_include_directories(app_stress_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/app)
