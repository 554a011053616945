# The stand-in host on Linux: an external is <dir>/<name>.mxo/<name>.so, opened with dlopen, and
# a host program exports exactly the API functions to it.

set(MAXPKG_API_DYNLIST "${CMAKE_BINARY_DIR}/host_api.dynlist")
list(JOIN MAXPKG_API_FUNCTIONS ";\n  " _dyn_text)
file(WRITE "${MAXPKG_API_DYNLIST}" "{\n  ${_dyn_text};\n};\n")

# maxpkg_standin_module(<target> <dir>): names and links a module made by max_module.
function(maxpkg_standin_module name dir)
  set_target_properties(${name} PROPERTIES
    PREFIX "" SUFFIX ".so" OUTPUT_NAME "${name}"
    LIBRARY_OUTPUT_DIRECTORY "${dir}/${name}.mxo")
  # GCC merges template statics across modules as unique symbols unless told not to, which would
  # let two externals share one layer's state; Clang makes no such symbols.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${name} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-fno-gnu-unique>)
  endif()
  target_link_options(${name} PRIVATE "LINKER:--version-script=${CMAKE_SOURCE_DIR}/cmake/backends/standin.map")
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS "${CMAKE_SOURCE_DIR}/cmake/backends/standin.map")
endfunction()

# maxpkg_standin_external(<name> <source>): the external <dir>/<name>.mxo of the target <name>.
function(maxpkg_standin_external name source)
  max_module(${name} SOURCES "${source}" LAYER)
endfunction()

# max_host_executable(<target>)
# An executable that hosts externals: it links the stand-in host and exports exactly the host
# API to the modules it opens.
function(max_host_executable target)
  target_link_libraries(${target} PRIVATE maxhost)
  target_link_options(${target} PRIVATE "LINKER:--dynamic-list=${MAXPKG_API_DYNLIST}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${MAXPKG_API_DYNLIST}")
endfunction()
