# The About box, the Preferences and the inspector, with their scenes.
add_library(lyre_ui_periphery STATIC
  ${CMAKE_CURRENT_LIST_DIR}/AboutViewController.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PrefsTabViewController.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PrefsGeneralViewController.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PrefsUpdatesViewController.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EqualizerViewController.h
  ${CMAKE_CURRENT_LIST_DIR}/InspectorViewController.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InspectorWindowController.h)
set_target_properties(lyre_ui_periphery PROPERTIES AUTOUIC_SEARCH_PATHS ${LYRE_SCENES})
target_include_directories(lyre_ui_periphery PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(lyre_ui_periphery PUBLIC lyre_app lyre_platform_ui lyre_engine lyre_update lyre_identifiers)
target_link_libraries(lyre_ui INTERFACE lyre_ui_periphery)
