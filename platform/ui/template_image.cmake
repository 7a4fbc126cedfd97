# Template images: one-colour drawings painted in their control's text colour.
add_library(lyre_platform_ui_template_image STATIC ${CMAKE_CURRENT_LIST_DIR}/TemplateImage.cpp)
target_include_directories(lyre_platform_ui_template_image PUBLIC ${CMAKE_SOURCE_DIR}/platform)
target_link_libraries(lyre_platform_ui_template_image PUBLIC Qt6::Widgets)
target_link_libraries(lyre_platform_ui INTERFACE lyre_platform_ui_template_image)
