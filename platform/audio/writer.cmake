# The writing half of the platform's media framework: the m4a writer and the
# protected-content scan.
target_sources(lyre_audio PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AudioFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BlockEncoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FileOutput.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SampleQuantizer.cpp)
target_sources(lyre_audio PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Asset.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ProtectedContentScan.cpp)
# GCC vectorises at -O2 only loops whose trip count it knows; the
# quantizer's loops run over blocks of any length.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/SampleQuantizer.cpp PROPERTIES
  COMPILE_OPTIONS "$<$<CXX_COMPILER_ID:GNU>:-fvect-cost-model=dynamic>")
