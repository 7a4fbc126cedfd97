# The bundle's property lists: PropertyList, Bundle and the application
# delegate's registration of the "Defaults" resource and the update interval
# read from it, compiled by clang on
# their own; Qt and libplist are the system's.
set(property_list_entry ${CMAKE_CURRENT_SOURCE_DIR}/PropertyListFuzz.cpp)
set(property_list_sources
  ${property_list_entry}
  ${CMAKE_SOURCE_DIR}/app/AppDelegateDefaults.cpp
  ${CMAKE_SOURCE_DIR}/platform/core/Bundle.cpp
  ${CMAKE_SOURCE_DIR}/platform/core/PropertyList.cpp
  ${CMAKE_SOURCE_DIR}/platform/core/UserDefaults.cpp
  ${CMAKE_SOURCE_DIR}/platform/update/CheckInterval.cpp)
add_executable(property_list_seeds ${CMAKE_CURRENT_SOURCE_DIR}/PropertyListSeeds.cpp ${property_list_entry})
target_link_libraries(property_list_seeds PRIVATE lyre_app PkgConfig::PLIST)
target_include_directories(property_list_seeds PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
target_compile_definitions(property_list_seeds PRIVATE LYRE_RESOURCES="${CMAKE_SOURCE_DIR}/resources")

lyre_add_fuzz_test(property_list
  SEEDS property_list_seeds
  SOURCES ${property_list_sources}
  LIBRARIES ${fuzz_libraries}
  CLANG_FLAGS ${fuzz_includes}
  DICT ${CMAKE_CURRENT_SOURCE_DIR}/property_list.dict
  MAX_LEN 4096
  MUTATIONS 500)
