# The player view in a document's window, opened as the application opens
# documents: the shell's tests' function, fixtures and support header (tests/app).
lyre_add_shell_test(player_view_tests ${CMAKE_CURRENT_LIST_DIR}/PlayerViewTest.cpp)
target_include_directories(player_view_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/app)
# Reading the file of unknown length fails where its measurement would end.
target_link_libraries(player_view_tests PRIVATE lyre_test_failing_reads)
# The window's height and the labels' room again at twice the scale, as on a
# high-density screen.
add_test(NAME player_view_tests_2x
         COMMAND player_view_tests aMaximisedWindowKeepsItsNaturalHeight
                 theScrubberStaysInPlaceWhenTheElapsedTimeReachesAnHour)
set_tests_properties(player_view_tests_2x PROPERTIES
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LYRE_AUDIO_OUTPUT=null;QT_SCALE_FACTOR=2"
  FIXTURES_REQUIRED "lyre_media;lyre_shell_media"
  TIMEOUT 300)
