# penwick_wayland_protocols(TARGET xml...) generates each protocol's client
# header and code with wayland-scanner into TARGET's build folder, adds the
# code to TARGET and the folder to its include path ("NAME-client.h").
pkg_get_variable(WAYLAND_SCANNER wayland-scanner wayland_scanner)
if(NOT WAYLAND_SCANNER)
  message(FATAL_ERROR "wayland-scanner not found (Debian: libwayland-bin)")
endif()

function(penwick_wayland_protocols target)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}-wayland-protocols)
  file(MAKE_DIRECTORY ${out})
  set(code "")
  foreach(xml ${ARGN})
    get_filename_component(name ${xml} NAME_WE)
    add_custom_command(
      OUTPUT ${out}/${name}-client.h ${out}/${name}.c
      COMMAND ${WAYLAND_SCANNER} client-header ${xml} ${out}/${name}-client.h
      COMMAND ${WAYLAND_SCANNER} private-code ${xml} ${out}/${name}.c
      DEPENDS ${xml}
      COMMENT "Generating the Wayland protocol ${name}"
      VERBATIM)
    list(APPEND code ${out}/${name}.c ${out}/${name}-client.h)
  endforeach()
  # Each generated file keeps its message tables in file-local names of its
  # own: merged into a unity batch they would collide.
  set_source_files_properties(${code} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  target_sources(${target} PRIVATE ${code})
  target_include_directories(${target} SYSTEM PRIVATE ${out})
endfunction()
