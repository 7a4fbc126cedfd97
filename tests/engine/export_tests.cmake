lyre_add_gtest(export_naming_tests
  SOURCES ExportNamingTest.cpp
  LIBS lyre_engine_export)
target_link_libraries(export_naming_tests PRIVATE lyre_resources)
