# The writing half of the platform's media framework: the m4a writer and the
# protected-content scan.
target_sources(lyre_audio PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AudioFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FileOutput.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SampleQuantizer.cpp)
target_sources(lyre_audio PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Asset.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ProtectedContentScan.cpp)
