# The player view's images, "play" and "pause", at the bundle's root.
qt_add_resources(lyre_resources player_view_images
  PREFIX /
  BASE ${CMAKE_CURRENT_SOURCE_DIR}/images
  FILES images/play.svg images/pause.svg)
