# What a Linux desktop reads of the application once it is installed: the
# .desktop entry with the types it opens, the software centre's metainfo,
# and the icon, as SVG and as the PNG sizes that some desktops and the
# software centres want.
#
# The PNGs are rendered from the SVG by Qt's SVG renderer and kept in
# icons/hicolor, so that installing needs no build of anything but the
# application, and no program of this build runs on the build machine to
# make a file that is installed (which cross builds could not do). The
# desktop tests fail when they no longer match the SVG; to render them
# again: cmake --build build --target render-icons
include(GNUInstallDirs)
set(LYRE_ICON_SIZES 48 64 128)

install(FILES org.veldtwick.lyre.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES org.veldtwick.lyre.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES org.veldtwick.lyre.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size ${LYRE_ICON_SIZES})
  install(FILES icons/hicolor/${size}x${size}/apps/org.veldtwick.lyre.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

add_executable(lyre-render-icons EXCLUDE_FROM_ALL icons/RenderIcons.cpp)
target_link_libraries(lyre-render-icons PRIVATE Qt6::Gui)
add_custom_target(render-icons
  COMMAND lyre-render-icons ${CMAKE_CURRENT_SOURCE_DIR}/org.veldtwick.lyre.svg
          ${CMAKE_CURRENT_SOURCE_DIR}/icons/hicolor ${LYRE_ICON_SIZES}
  COMMENT "Rendering the PNG icons from org.veldtwick.lyre.svg"
  VERBATIM)
