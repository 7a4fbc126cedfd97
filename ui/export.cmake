# The export progress view (tab 1 of a document window) and the export
# format chooser that the player view presents.
add_library(lyre_ui_export STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ExportViewController.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ExportPopupViewController.cpp)
set_target_properties(lyre_ui_export PROPERTIES AUTOUIC_SEARCH_PATHS ${LYRE_SCENES})
target_include_directories(lyre_ui_export PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(lyre_ui_export PUBLIC lyre_ui_shell lyre_app lyre_platform_ui lyre_engine lyre_identifiers)
target_link_libraries(lyre_ui INTERFACE lyre_ui_export)
# Both controllers name the window's export tab privately.
set_target_properties(lyre_ui_export PROPERTIES UNITY_BUILD OFF)
