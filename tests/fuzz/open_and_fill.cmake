# Media files through the player and the exporter. The engine, the platform's
# audio and core are compiled by clang for the fuzzer; FFmpeg, SDL and Qt are
# the system's, uninstrumented.
set(open_and_fill_entry ${CMAKE_CURRENT_SOURCE_DIR}/OpenAndFillFuzz.cpp)
add_executable(open_and_fill_seeds ${CMAKE_CURRENT_SOURCE_DIR}/OpenAndFillSeeds.cpp ${open_and_fill_entry})
target_link_libraries(open_and_fill_seeds PRIVATE lyre_engine_player lyre_engine_export lyre_resources)
target_include_directories(open_and_fill_seeds PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
target_compile_definitions(open_and_fill_seeds PRIVATE LYRE_MEDIA_SEEDS="${media_seeds}")
add_dependencies(open_and_fill_seeds media_seed_files)

lyre_add_fuzz_test(open_and_fill
  SEEDS open_and_fill_seeds
  SOURCES ${open_and_fill_entry}
  TARGETS ${fuzz_engine_targets}
  LIBRARIES ${fuzz_libraries}
  CLANG_FLAGS ${fuzz_includes}
  DICT ${CMAKE_CURRENT_SOURCE_DIR}/media.dict
  MAX_LEN 8192
  TIMEOUT 10
  MUTATIONS 150)
