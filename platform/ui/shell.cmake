# The desktop stand-ins the shell and the views are built on: view, tab view
# and window controllers, windows, storyboards, appearances, the workspace,
# documents and the document controller.
add_library(lyre_platform_ui_shell STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Appearance.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DocumentBase.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DocumentController.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StateFolder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Storyboard.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TabViewController.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ViewController.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VisualEffectView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WindowController.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Workspace.cpp)
target_include_directories(lyre_platform_ui_shell PUBLIC ${CMAKE_SOURCE_DIR}/platform)
target_link_libraries(lyre_platform_ui_shell PUBLIC lyre_core Qt6::Widgets PRIVATE lyre_library)
target_link_libraries(lyre_platform_ui INTERFACE lyre_platform_ui_shell)

# lyre_link_scenes(target): links the application's scenes into the target
# whole. Scenes register themselves (Storyboard.h) and nothing refers to
# them, so a plain static link would leave them out: every part library of
# lyre_ui, and lyre_app, is linked with all its objects.
function(lyre_link_scenes target)
  set(scene_libraries
    "$<FILTER:$<TARGET_PROPERTY:lyre_ui,INTERFACE_LINK_LIBRARIES>;$<TARGET_NAME_IF_EXISTS:lyre_app>,EXCLUDE,^$>")
  target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${scene_libraries}>")
  set_property(TARGET ${target} APPEND PROPERTY LINK_LIBRARY_OVERRIDE "WHOLE_ARCHIVE,$<JOIN:${scene_libraries},$<COMMA>>")
endfunction()
