# The desktop stand-ins the shell and the views are built on: view, tab view
# and window controllers, windows, storyboards, appearances, the workspace,
# documents and the document controller.
add_library(lyre_platform_ui_shell STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Appearance.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Application.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DocumentBase.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DocumentController.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InstanceChannel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StateFolder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Storyboard.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TabViewController.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ViewController.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VisualEffectView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WindowController.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WindowRestoration.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Workspace.cpp)
target_include_directories(lyre_platform_ui_shell PUBLIC ${CMAKE_SOURCE_DIR}/platform)
target_link_libraries(lyre_platform_ui_shell PUBLIC lyre_core Qt6::Widgets Qt6::Network PRIVATE lyre_library)
target_link_libraries(lyre_platform_ui INTERFACE lyre_platform_ui_shell)

# lyre_link_scenes(target): links the application's scenes into the target.
# Scenes register themselves (Storyboard.h) and nothing refers to them, so a
# plain static link would leave them out: the objects of every part library
# of lyre_ui, and of lyre_app, are linked in as objects (each once; the
# archives then add nothing twice). Done when the whole project is known,
# since the parts of ui/ come later than their users may.
function(lyre_link_scenes_now target)
  get_target_property(parts lyre_ui INTERFACE_LINK_LIBRARIES)
  foreach(part ${parts} lyre_app)
    if(TARGET ${part})
      get_target_property(type ${part} TYPE)
      if(type STREQUAL "STATIC_LIBRARY" OR type STREQUAL "OBJECT_LIBRARY")
        target_sources(${target} PRIVATE $<TARGET_OBJECTS:${part}>)
        target_link_libraries(${target} PRIVATE ${part})
      endif()
    endif()
  endforeach()
endfunction()
function(lyre_link_scenes target)
  cmake_language(EVAL CODE
    "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL lyre_link_scenes_now [[${target}]])")
endfunction()
