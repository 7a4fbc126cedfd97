# The application's own resources: the document window's forms (compiled by
# uic where their controllers are), the registered defaults, the .desktop
# file that declares the document types, and the icon.
qt_add_resources(lyre_resources shell
  PREFIX /
  BASE ${CMAKE_CURRENT_SOURCE_DIR}
  FILES Defaults.plist org.veldtwick.lyre.desktop org.veldtwick.lyre.svg)
