# The player view in a document's window, opened as the application opens
# documents: the shell's tests' function, fixtures and support header (tests/app).
lyre_add_shell_test(player_view_tests ${CMAKE_CURRENT_LIST_DIR}/PlayerViewTest.cpp)
target_include_directories(player_view_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/app)
