# The Linux backends: in this folder what no display server decides (GTK for
# the message box and the browser, libsecret for credentials, the AT-SPI2
# accessibility answer in atspi/); in a folder of
# its own each display backend, chosen at run time by display_backend.cpp.
target_link_libraries(penwick_platform PRIVATE PkgConfig::GTK PkgConfig::SECRET)
include(${CMAKE_CURRENT_LIST_DIR}/x11/backend.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/wayland/backend.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/atspi/atspi.cmake)
