# The time scrubber (TimeSlider and its TimeSliderCell), the label format of
# the player view and its image identifiers.
add_library(lyre_ui_scrubber STATIC
  TimeSlider.cpp TimeSliderCell.cpp FormatTime.cpp AssetIdentifier.cpp)
target_include_directories(lyre_ui_scrubber PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(lyre_ui_scrubber PUBLIC Qt6::Widgets lyre_core lyre_identifiers)
target_link_libraries(lyre_ui INTERFACE lyre_ui_scrubber)
