# Bindings of controls to settings and to properties of objects, and the
# object controller through which a view binds to the object it shows.
add_library(lyre_platform_ui_bindings STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Binding.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ObjectController.cpp)
target_include_directories(lyre_platform_ui_bindings PUBLIC ${CMAKE_SOURCE_DIR}/platform)
target_link_libraries(lyre_platform_ui_bindings PUBLIC lyre_core Qt6::Widgets)
target_link_libraries(lyre_platform_ui INTERFACE lyre_platform_ui_bindings)
