# Building externals, and executables that host them.

set(MAXPKG_API_HEADER "${CMAKE_SOURCE_DIR}/platform/max-api/max_api.h")
set(MAXPKG_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Werror)

# The host API's function names, read from the header, one a line: what a host exports and what
# an external may leave undefined.
file(STRINGS "${MAXPKG_API_HEADER}" _api_lines REGEX "^MAX_API ")
set(MAXPKG_API_FUNCTIONS "")
foreach(_line IN LISTS _api_lines)
  string(REGEX MATCH "([A-Za-z_][A-Za-z_0-9]*)\\(" _match "${_line}")
  list(APPEND MAXPKG_API_FUNCTIONS "${CMAKE_MATCH_1}")
endforeach()
set(MAXPKG_API_LIST "${CMAKE_BINARY_DIR}/host_api.list")
list(JOIN MAXPKG_API_FUNCTIONS "\n" _api_text)
file(WRITE "${MAXPKG_API_LIST}" "${_api_text}\n")
set(MAXPKG_API_DYNLIST "${CMAKE_BINARY_DIR}/host_api.dynlist")
list(JOIN MAXPKG_API_FUNCTIONS ";\n  " _dyn_text)
file(WRITE "${MAXPKG_API_DYNLIST}" "{\n  ${_dyn_text};\n};\n")

# max_module(<name> SOURCES <files...> [LAYER] [OUTPUT_DIR <dir>])
# A loadable module shaped as an external bundle, <dir>/<name>.mxo/<name>.so, that exports only
# ext_main and leaves the host API undefined, to be bound by name when the host opens it.
# LAYER compiles the object layer and the reference page writer in (each module gets its own copy).
function(max_module name)
  cmake_parse_arguments(ARG "LAYER" "OUTPUT_DIR" "SOURCES" ${ARGN})
  if(NOT ARG_OUTPUT_DIR)
    set(ARG_OUTPUT_DIR "${MAXPKG_EXTERNALS_DIR}")
  endif()
  add_library(${name} MODULE ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES
    PREFIX "" SUFFIX ".so" OUTPUT_NAME "${name}"
    LIBRARY_OUTPUT_DIRECTORY "${ARG_OUTPUT_DIR}/${name}.mxo"
    CXX_STANDARD 17 CXX_STANDARD_REQUIRED ON CXX_EXTENSIONS OFF
    C_STANDARD 11
    C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}/platform/max-api")
  if(ARG_LAYER)
    target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}/platform/min-api/include"
                                                "${CMAKE_SOURCE_DIR}/source/refpage")
  endif()
  # Template statics stay in their module instead of being merged across modules.
  target_compile_options(${name} PRIVATE ${MAXPKG_WARNINGS} $<$<COMPILE_LANGUAGE:CXX>:-fno-gnu-unique>)
  target_link_options(${name} PRIVATE "LINKER:--version-script=${CMAKE_SOURCE_DIR}/cmake/external.map")
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS "${CMAKE_SOURCE_DIR}/cmake/external.map")
endfunction()

# add_max_external(<source file>)
# An external of the package: its class, target and bundle are named after its one source file.
function(add_max_external source)
  get_filename_component(name "${source}" NAME_WE)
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
