# The About box's credits, read as RTF from the bundle as "Credits" of type "rtf".
qt_add_resources(lyre_resources credits
  PREFIX /
  BASE ${CMAKE_CURRENT_SOURCE_DIR}
  FILES Credits.rtf)
