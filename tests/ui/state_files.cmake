# The files of what the application remembers between runs, on a disk that fills up.
lyre_add_qtest(platform_state_file_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/StateFileTest.cpp
  LIBS lyre_platform_ui)
