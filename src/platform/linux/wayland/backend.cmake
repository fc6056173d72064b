# The Wayland backend: libwayland-client with the protocols it speaks beyond
# the core one, generated from the XML under protocols/ (Debian's
# wayland-protocols 1.31 has none of them: data control, the virtual
# keyboard and the foreign toplevels come from wlroots, ext-data-control is
# newer); xkbcommon for the virtual keyboard's keymap; gtk-layer-shell for
# the panel's overlay.
include(WaylandProtocols)
file(GLOB wayland_protocols CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/protocols/*.xml)
penwick_wayland_protocols(penwick_platform ${wayland_protocols})
file(GLOB wayland_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
target_sources(penwick_platform PRIVATE ${wayland_sources})
target_link_libraries(penwick_platform PRIVATE PkgConfig::GTK PkgConfig::WAYLAND PkgConfig::GTK_LAYER_SHELL)
