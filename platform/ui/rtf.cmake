# The Rich Text Format reader (the About box's credits). Qt Gui only, so the
# fuzzer can build it with clang on its own.
add_library(lyre_rtf STATIC
  ${CMAKE_CURRENT_LIST_DIR}/RtfReader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RtfTokenizer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RtfVocabulary.cpp)
target_include_directories(lyre_rtf PUBLIC ${CMAKE_SOURCE_DIR}/platform)
target_link_libraries(lyre_rtf PUBLIC Qt6::Gui)
target_link_libraries(lyre_platform_ui INTERFACE lyre_rtf)
# The reader's parts each keep a Token type of their own, private to the file.
set_target_properties(lyre_rtf PROPERTIES UNITY_BUILD OFF)
