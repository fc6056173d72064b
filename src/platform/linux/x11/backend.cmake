# The X11 backend: Xlib, XTest, XFixes, XCB for checked key grabs, RandR for
# the monitors, and what the GTK host asks of X beneath GDK.
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
file(GLOB x11_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
target_sources(penwick_platform PRIVATE ${x11_sources})
target_link_libraries(penwick_platform PRIVATE PkgConfig::GTK PkgConfig::X11 PkgConfig::XRANDR PkgConfig::XCB)
# Xlib's internal header, which the resource mask needs, defines `min` and
# `max` as macros: merged into a unity batch they would break the files after it.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/resource_mask.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
