# Bindings of controls and the object controller.
lyre_add_qtest(bindings_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/BindingsTest.cpp
  LIBS lyre_platform_ui_bindings)
