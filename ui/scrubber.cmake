# The time scrubber (TimeSlider and its TimeSliderCell), the label format of
# the player view and its image identifiers.
add_library(lyre_ui_scrubber STATIC
  ${CMAKE_CURRENT_LIST_DIR}/TimeSlider.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TimeSliderCell.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FormatTime.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AssetIdentifier.cpp)
target_include_directories(lyre_ui_scrubber PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(lyre_ui_scrubber PUBLIC Qt6::Widgets lyre_core lyre_identifiers lyre_platform_ui)
target_link_libraries(lyre_ui INTERFACE lyre_ui_scrubber)
