# The window restoration archive, read by the restoration, the document
# controller and the windows of platform/ui, into documents with real
# players; compiled by clang with the engine, Qt is the system's.
set(restoration_entry ${CMAKE_CURRENT_SOURCE_DIR}/RestorationFuzz.cpp)
set(restoration_ui_headers "")
set(restoration_sources ${restoration_entry})
foreach(part WindowRestoration DocumentController DocumentBase WindowController Window ViewController
        Appearance StateFolder)
  list(APPEND restoration_sources ${CMAKE_SOURCE_DIR}/platform/ui/${part}.cpp)
  file(STRINGS ${CMAKE_SOURCE_DIR}/platform/ui/${part}.h qobject REGEX "Q_OBJECT")
  if(qobject)
    list(APPEND restoration_ui_headers ${CMAKE_SOURCE_DIR}/platform/ui/${part}.h)
  endif()
endforeach()

add_executable(restoration_seeds ${CMAKE_CURRENT_SOURCE_DIR}/RestorationSeeds.cpp ${restoration_entry})
target_link_libraries(restoration_seeds PRIVATE lyre_platform_ui_shell lyre_engine_player)
target_include_directories(restoration_seeds PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
target_compile_definitions(restoration_seeds PRIVATE LYRE_MEDIA_SEEDS="${media_seeds}")
add_dependencies(restoration_seeds media_seed_files)

lyre_add_fuzz_test(restoration
  SEEDS restoration_seeds
  SOURCES ${restoration_sources}
  TARGETS ${fuzz_engine_targets}
  MOC ${restoration_ui_headers}
  LIBRARIES ${fuzz_libraries}
  CLANG_FLAGS ${fuzz_includes}
  DICT ${CMAKE_CURRENT_SOURCE_DIR}/restoration.dict
  TIMEOUT 10
  MAX_LEN 4096
  MUTATIONS 500)
