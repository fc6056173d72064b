# The Linux backends: X11 (Xlib, XTest, XFixes, XCB for checked key grabs,
# RandR for the monitors), GTK for the message box, the browser and what the
# GTK host asks of X beneath GDK, libsecret for credentials.
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
target_link_libraries(penwick_platform
  PRIVATE PkgConfig::GTK PkgConfig::X11 PkgConfig::XRANDR PkgConfig::XCB PkgConfig::SECRET)
# The clipboard's private state types live in an unnamed namespace; merged
# into a unity batch they would count as a header's and GCC rejects them.
# Xlibint.h (the resource mask) defines `min` and `max` macros that break
# the standard headers of whatever follows it in a batch.
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/linux/x11_clipboard.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/linux/x11_resource_mask.cpp
  PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
