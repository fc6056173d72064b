# The accessibility answer from the AT-SPI2 bus, spoken through GIO's D-Bus
# client (bus.hpp says why not libatspi); libatspi's header gives the
# protocol's names and numbers.
pkg_check_modules(ATSPI REQUIRED atspi-2)
file(GLOB atspi_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
target_sources(penwick_platform PRIVATE ${atspi_sources})
target_include_directories(penwick_platform PRIVATE ${ATSPI_INCLUDE_DIRS})
