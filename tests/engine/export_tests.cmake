lyre_add_gtest(export_naming_tests
  SOURCES ExportNamingTest.cpp
  LIBS lyre_engine_export)
target_link_libraries(export_naming_tests PRIVATE lyre_resources)

# The exporter's own sources, made by the ffmpeg tool before the media tests run.
set(export_fixtures ${CMAKE_BINARY_DIR}/fixtures-export)
add_test(NAME export_media COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/export_fixtures.sh ${export_fixtures})
set_tests_properties(export_media PROPERTIES FIXTURES_SETUP lyre_media)

lyre_add_gtest(export_tests MEDIA
  SOURCES AudioExporterTest.cpp ExportHandoffTest.cpp ExportOperationTest.cpp ExportRoundTripTest.cpp
  LIBS lyre_engine_export lyre_test_failing_reads)
target_link_libraries(export_tests PRIVATE lyre_resources)
target_compile_definitions(export_tests PRIVATE LYRE_EXPORT_FIXTURES="${export_fixtures}")
