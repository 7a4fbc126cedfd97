# The document window: its controller and its player tab. The export tab
# comes with the export view (export.cmake).
add_library(lyre_ui_shell STATIC
  ${CMAKE_CURRENT_LIST_DIR}/DocumentWindowController.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PlayerViewController.cpp)
set_target_properties(lyre_ui_shell PROPERTIES AUTOUIC_SEARCH_PATHS ${LYRE_SCENES})
target_include_directories(lyre_ui_shell PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(lyre_ui_shell PUBLIC lyre_app lyre_platform_ui lyre_ui_scrubber lyre_engine lyre_identifiers)
target_link_libraries(lyre_ui INTERFACE lyre_ui_shell)
