# The desktop stand-ins of platform/ui: controllers, windows, storyboards, appearances.
lyre_add_qtest(platform_ui_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PlatformUiTest.cpp
  LIBS lyre_platform_ui)
