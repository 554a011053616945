# The stand-in host: an external is a bundle, a folder that holds a module that imports the host
# API from the host program and exports only ext_main.
#
# On Linux the module is <name>.so, opened with dlopen: it leaves the API undefined, and a host
# program exports exactly the API functions to it.
#
# On Windows the module is <name>.mxe64, a DLL opened with LoadLibraryW. A DLL cannot leave its
# imports unresolved: each names the DLL it takes them from. So the host is a DLL, standin_host.dll,
# that every host program links, and an external imports the API from it through an import library
# made from the header's list of functions (standin_host_api.def), so that it imports nothing else of the
# host. Every program and standin_host.dll go to one folder, where the loader finds the DLL.

# The shape of an external's bundle, stated here once: the folder <dir>/<name>.mxo holding the module
# <name><suffix>. The rules below build it, the install rules place it, and the host, the validator,
# the tests, the benchmarks and the Pd back end (whose externals pose as bundles of this shape)
# take it from bundle_shape.h.
set(MAXPKG_BUNDLE_SUFFIX ".mxo")
if(WIN32)
  set(MAXPKG_MODULE_SUFFIX ".mxe64")
else()
  set(MAXPKG_MODULE_SUFFIX ".so")
endif()
file(CONFIGURE OUTPUT "${MAXPKG_GENERATED_DIR}/bundle_shape.h" CONTENT [=[
// Generated from cmake/backends/standin.cmake when the build is configured: edit that, not this file.
#pragma once

#include <string>
#include <string_view>

namespace standin {

// An external's bundle is the folder "<name>.mxo"; it holds the module the host opens, "<name>"
// and module_suffix.
inline constexpr std::string_view bundle_suffix = "@MAXPKG_BUNDLE_SUFFIX@";
inline constexpr std::string_view module_suffix = "@MAXPKG_MODULE_SUFFIX@";

// The bundle of the external name in folder.
inline std::string bundle_folder(std::string_view folder, std::string_view name) {
    return std::string(folder) + "/" + std::string(name) + std::string(bundle_suffix);
}

// The module that the bundle of the external name holds.
inline std::string module_in(std::string_view bundle, std::string_view name) {
    return std::string(bundle) + "/" + std::string(name) + std::string(module_suffix);
}

// The module of the external name in folder.
inline std::string bundle_module(std::string_view folder, std::string_view name) {
    return module_in(bundle_folder(folder, name), name);
}

}  // namespace standin
]=] @ONLY)

# maxpkg_bundle_folder(<out> <dir> <name>): the bundle of the external <name> in <dir>.
function(maxpkg_bundle_folder out dir name)
  set(${out} "${dir}/${name}${MAXPKG_BUNDLE_SUFFIX}" PARENT_SCOPE)
endfunction()

# maxpkg_standin_external(<name> <source>): the external's bundle in MAXPKG_EXTERNALS_DIR, of the target <name>.
function(maxpkg_standin_external name source)
  add_standin_module(${name} SOURCES "${source}" LAYER)
endfunction()

if(WIN32)
  set(CMAKE_RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bin")

  # maxpkg_standin_import_library(<target> <functions...>)
  # An interface library <target> that links an import library of the functions from standin_host.dll,
  # made by dlltool from a .def file that lists them.
  find_program(MAXPKG_DLLTOOL NAMES x86_64-w64-mingw32-dlltool dlltool REQUIRED)
  function(maxpkg_standin_import_library target)
    set(def "${CMAKE_CURRENT_BINARY_DIR}/${target}.def")
    set(lib "${CMAKE_CURRENT_BINARY_DIR}/lib${target}.a")
    list(JOIN ARGN "\n  " exports)
    file(CONFIGURE OUTPUT "${def}" CONTENT "LIBRARY standin_host.dll\nEXPORTS\n  ${exports}\n")
    add_custom_command(OUTPUT "${lib}" COMMAND "${MAXPKG_DLLTOOL}" --input-def "${def}" --output-lib "${lib}"
                       DEPENDS "${def}" COMMENT "The import library ${target}")
    add_custom_target(${target}_lib DEPENDS "${lib}")
    add_library(${target} INTERFACE)
    target_link_libraries(${target} INTERFACE "${lib}")
    add_dependencies(${target} ${target}_lib)
  endfunction()
  maxpkg_standin_import_library(standin_host_api ${MAXPKG_API_FUNCTIONS})

  # maxpkg_standin_bundle(<target> <dir>): names, links and places a host-neutral module as a bundle in <dir>.
  function(maxpkg_standin_bundle name dir)
    maxpkg_bundle_folder(bundle "${dir}" ${name})
    set_target_properties(${name} PROPERTIES
      PREFIX "" SUFFIX "${MAXPKG_MODULE_SUFFIX}" OUTPUT_NAME "${name}" LIBRARY_OUTPUT_DIRECTORY "${bundle}")
    target_link_libraries(${name} PRIVATE standin_host_api)
  endfunction()

  # The host as a DLL, of the objects of the standin_host library: it exports the API to the externals
  # and its C++ interface to the programs that link it.
  function(maxpkg_standin_host_library)
    add_library(standin_host_dll SHARED)
    set_target_properties(standin_host_dll PROPERTIES OUTPUT_NAME standin_host PREFIX "")
    target_link_libraries(standin_host_dll PUBLIC standin_host)
    target_link_options(standin_host_dll PRIVATE "LINKER:--export-all-symbols")
  endfunction()

  # max_host_executable(<target>)
  # An executable that hosts externals: it links the stand-in host's DLL.
  function(max_host_executable target)
    target_link_libraries(${target} PRIVATE standin_host_dll)
  endfunction()
  return()
endif()


# A host program exports the API to the modules it opens and nothing else of its own: the dynamic
# list puts the API among its dynamic symbols, and the version script keeps everything else local,
# such as the C++ library's templates the program instantiated, which the linker would otherwise
# export because the C++ library defines them too. What stays among its dynamic symbols besides are
# the copies of the libraries' data it uses (std::cout, stdin), which are those libraries'.
# Clang links a sanitizer's runtime into the program itself, which must then export that runtime's
# functions to the modules (its interceptors of malloc and the like): such a program keeps the
# dynamic list alone.
set(MAXPKG_API_DYNLIST "${CMAKE_BINARY_DIR}/host_api.dynlist")
set(MAXPKG_API_VERSION_SCRIPT "${CMAKE_BINARY_DIR}/host_api.map")
list(JOIN MAXPKG_API_FUNCTIONS ";\n  " _dyn_text)
file(WRITE "${MAXPKG_API_DYNLIST}" "{\n  ${_dyn_text};\n};\n")
file(WRITE "${MAXPKG_API_VERSION_SCRIPT}" "{\n  global:\n  ${_dyn_text};\n  local: *;\n};\n")
set(MAXPKG_HOST_EXPORTS_ONLY_API ON)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND CMAKE_CXX_FLAGS MATCHES "-fsanitize=")
  set(MAXPKG_HOST_EXPORTS_ONLY_API OFF)
endif()

# maxpkg_standin_bundle(<target> <dir>): names, links and places a host-neutral module as a bundle in <dir>.
function(maxpkg_standin_bundle name dir)
  maxpkg_bundle_folder(bundle "${dir}" ${name})
  set_target_properties(${name} PROPERTIES
    PREFIX "" SUFFIX "${MAXPKG_MODULE_SUFFIX}" OUTPUT_NAME "${name}" LIBRARY_OUTPUT_DIRECTORY "${bundle}")
  target_link_options(${name} PRIVATE "LINKER:--version-script=${CMAKE_SOURCE_DIR}/cmake/backends/standin.map")
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS "${CMAKE_SOURCE_DIR}/cmake/backends/standin.map")
endfunction()


# The host is linked into each host program.
function(maxpkg_standin_host_library)
endfunction()

# max_host_executable(<target>)
# An executable that hosts externals: it links the stand-in host and exports exactly the host
# API to the modules it opens.
function(max_host_executable target)
  target_link_libraries(${target} PRIVATE standin_host)
  target_link_options(${target} PRIVATE "LINKER:--dynamic-list=${MAXPKG_API_DYNLIST}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${MAXPKG_API_DYNLIST}")
  if(MAXPKG_HOST_EXPORTS_ONLY_API)
    target_link_options(${target} PRIVATE "LINKER:--version-script=${MAXPKG_API_VERSION_SCRIPT}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${MAXPKG_API_VERSION_SCRIPT}")
  endif()
endfunction()
