# The time scrubber, the player view's label format and its images.
lyre_add_qtest(time_slider_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/TimeSliderTest.cpp LIBS lyre_ui_scrubber)
lyre_add_qtest(player_view_parts_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/PlayerViewPartsTest.cpp LIBS lyre_ui_scrubber lyre_platform_ui lyre_resources)
