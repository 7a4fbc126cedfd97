# The export format chooser's image of the music library, at the bundle's
# root, for when the desktop names no application for the library.
qt_add_resources(lyre_resources export_chooser_images
  PREFIX /
  BASE ${CMAKE_CURRENT_SOURCE_DIR}/images
  FILES images/music-library.svg)
