# Controls the scenes place that Qt has no exact match for: a progress bar
# of real-valued shares and a view of one image.
add_library(lyre_platform_ui_controls STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ImageView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ProgressIndicator.cpp)
target_include_directories(lyre_platform_ui_controls PUBLIC ${CMAKE_SOURCE_DIR}/platform)
target_link_libraries(lyre_platform_ui_controls PUBLIC Qt6::Widgets)
target_link_libraries(lyre_platform_ui INTERFACE lyre_platform_ui_controls)
