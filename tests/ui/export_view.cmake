# The export progress view and the export format chooser, with real exports
# of the media fixtures.
lyre_add_qtest(export_view_tests MEDIA
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ExportViewTest.cpp
  LIBS lyre_ui_export lyre_resources lyre_library lyre_test_failing_reads)
lyre_add_qtest(export_chooser_tests MEDIA
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ExportChooserTest.cpp
  LIBS lyre_app lyre_resources)
lyre_link_scenes(export_chooser_tests)
target_include_directories(export_chooser_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/app)
target_compile_definitions(export_chooser_tests PRIVATE LYRE_SHELL_FIXTURES="${CMAKE_BINARY_DIR}/shell-fixtures")
