# The About box, the Preferences and the inspector. Their scenes are opened by identifier,
# so the scene libraries are linked whole (which brings lyre_ui_periphery).
lyre_add_qtest(about_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/AboutTest.cpp)
lyre_link_scenes(about_tests)
lyre_add_qtest(preferences_tests MEDIA SOURCES ${CMAKE_CURRENT_LIST_DIR}/PreferencesTest.cpp)
lyre_link_scenes(preferences_tests)
lyre_add_qtest(inspector_tests MEDIA SOURCES ${CMAKE_CURRENT_LIST_DIR}/InspectorTest.cpp)
lyre_link_scenes(inspector_tests)
