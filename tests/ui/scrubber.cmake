# The time scrubber, the player view's label format and its images.
lyre_add_qtest(time_slider_tests SOURCES TimeSliderTest.cpp LIBS lyre_ui_scrubber)
lyre_add_qtest(player_view_parts_tests SOURCES PlayerViewPartsTest.cpp LIBS lyre_ui_scrubber lyre_resources)
