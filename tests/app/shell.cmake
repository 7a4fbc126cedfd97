# The application shell: documents and their windows, launching, defaults,
# restoration, quitting, and a second launch.
add_test(NAME make_shell_fixtures
         COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/make-shell-fixtures.sh ${CMAKE_BINARY_DIR}/shell-fixtures)
set_tests_properties(make_shell_fixtures PROPERTIES FIXTURES_SETUP lyre_shell_media)

function(lyre_add_shell_test name)
  lyre_add_qtest(${name} MEDIA SOURCES ${ARGN} LIBS lyre_app lyre_resources)
  lyre_link_scenes(${name})
  target_compile_definitions(${name} PRIVATE LYRE_SHELL_FIXTURES="${CMAKE_BINARY_DIR}/shell-fixtures")
  set_property(TEST ${name} APPEND PROPERTY FIXTURES_REQUIRED lyre_shell_media)
endfunction()

lyre_add_shell_test(app_document_tests ${CMAKE_CURRENT_LIST_DIR}/DocumentTest.cpp)
lyre_add_shell_test(app_launch_tests ${CMAKE_CURRENT_LIST_DIR}/LaunchTest.cpp)
target_link_libraries(app_launch_tests PRIVATE lyre_test_http)
lyre_add_shell_test(app_restoration_tests ${CMAKE_CURRENT_LIST_DIR}/RestorationTest.cpp)
lyre_add_shell_test(app_many_files_tests ${CMAKE_CURRENT_LIST_DIR}/ManyFilesTest.cpp)
# The second launch is the built lyre, started by a test process that already
# has threads (QtTest's watchdog among them): ThreadSanitizer does not follow
# a fork from a process with threads, so this test is left out of its builds.
if(NOT LYRE_SANITIZE MATCHES "thread")
  lyre_add_shell_test(app_second_launch_tests ${CMAKE_CURRENT_LIST_DIR}/SecondLaunchTest.cpp)
  target_compile_definitions(app_second_launch_tests PRIVATE LYRE_BINARY="$<TARGET_FILE:lyre>")
  add_dependencies(app_second_launch_tests lyre)
endif()
