# Pure Data on Linux: an external is <dir>/<name>.pd_linux, one class each, opened by Pd's loader
# with RTLD_GLOBAL and entered at <name>_setup. Its back end (platform/pd) implements the host API
# over Pd's m_pd.h and is linked into every external.

find_path(MAXPKG_PD_INCLUDE_DIR m_pd.h PATH_SUFFIXES pd)
if(NOT MAXPKG_PD_INCLUDE_DIR)
  message(FATAL_ERROR "MAXPKG_BACKENDS holds pd, but Pd's header m_pd.h is not installed (scripts/install-deps installs puredata-dev)")
endif()

# Pd defines some of the API's function names itself, and Pd's loader makes every external's
# symbols global: so the unchanged object, the layer and the API half of the back end see every
# API function renamed maxapi_<name>, and no API name is left for Pd or another external to bind.
set(MAXPKG_PD_RENAME_HEADER "${MAXPKG_GENERATED_DIR}/max_api_renamed.h")
set(_renames "")
foreach(_name IN LISTS MAXPKG_API_FUNCTIONS)
  string(APPEND _renames "#define ${_name} maxapi_${_name}\n")
endforeach()
file(CONFIGURE OUTPUT "${MAXPKG_PD_RENAME_HEADER}" CONTENT [=[
// Generated from max_api.h when the build is configured: the API's functions renamed for Pd.
#pragma once
@_renames@]=] @ONLY)

# The back end in two halves that never see each other's header: the API half, renamed, and the
# Pd half. Every external links both.
set(_pd_dir "${CMAKE_SOURCE_DIR}/platform/pd")
add_library(maxpkg_pd_api OBJECT "${_pd_dir}/api_host.cpp" "${_pd_dir}/api_paths.cpp")
target_include_directories(maxpkg_pd_api PRIVATE "${CMAKE_SOURCE_DIR}/platform/max-api" "${MAXPKG_GENERATED_DIR}")
target_compile_options(maxpkg_pd_api PRIVATE "SHELL:-include \"${MAXPKG_PD_RENAME_HEADER}\"")
add_library(maxpkg_pd_host OBJECT "${_pd_dir}/pd_host.cpp")
target_include_directories(maxpkg_pd_host SYSTEM PRIVATE "${MAXPKG_PD_INCLUDE_DIR}")
target_include_directories(maxpkg_pd_host PRIVATE "${CMAKE_SOURCE_DIR}/platform/max-api")
foreach(_half maxpkg_pd_api maxpkg_pd_host)
  set_target_properties(${_half} PROPERTIES
    CXX_STANDARD 20 CXX_STANDARD_REQUIRED ON CXX_EXTENSIONS OFF POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_compile_options(${_half} PRIVATE ${MAXPKG_WARNINGS})
endforeach()

# maxpkg_pd_module(<name> <source> <folder>): the Pd external <folder>/<name>.pd_linux of the
# target <name>_pd, the source on the layer and the back end.
function(maxpkg_pd_module name source folder)
  set(target ${name}_pd)
  set(setup "${CMAKE_CURRENT_BINARY_DIR}/${name}_pd_setup.cpp")
  file(CONFIGURE OUTPUT "${setup}" CONTENT [=[
// Generated: Pd's entry point of the external @name@.
#include "pd_bridge.h"

extern "C" void ext_main(void* resources);

extern "C" __attribute__((visibility("default"))) void @name@_setup(void) { maxpkg::pd::load_external(&ext_main); }
]=] @ONLY)
  set(version_script "${CMAKE_CURRENT_BINARY_DIR}/${name}_pd.map")
  file(CONFIGURE OUTPUT "${version_script}" CONTENT "{\n  global: @name@_setup;\n  local: *;\n};\n" @ONLY)

  add_host_neutral_module(${target} SOURCES "${source}" "${setup}" $<TARGET_OBJECTS:maxpkg_pd_api>
                 $<TARGET_OBJECTS:maxpkg_pd_host> LAYER)
  target_include_directories(${target} PRIVATE "${CMAKE_SOURCE_DIR}/platform/pd")
  target_compile_options(${target} PRIVATE "SHELL:-include \"${MAXPKG_PD_RENAME_HEADER}\"")
  set_target_properties(${target} PROPERTIES
    PREFIX "" SUFFIX ".pd_linux" OUTPUT_NAME "${name}" LIBRARY_OUTPUT_DIRECTORY "${folder}")
  target_link_options(${target} PRIVATE "LINKER:--version-script=${version_script}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${version_script}")
endfunction()

# maxpkg_pd_header_module(<name> <source> <folder>): the Pd external <folder>/<name>.pd_linux of the
# target <name>_pd, written on Pd's header alone (no layer, no back end), for the tests' and the
# benchmarks' own Pd objects. C++20; only <name>_setup is meant to be seen.
function(maxpkg_pd_header_module name source folder)
  set(target ${name}_pd)
  add_library(${target} MODULE "${source}")
  target_include_directories(${target} SYSTEM PRIVATE "${MAXPKG_PD_INCLUDE_DIR}")
  target_compile_options(${target} PRIVATE ${MAXPKG_WARNINGS})
  set_target_properties(${target} PROPERTIES
    CXX_STANDARD 20 CXX_STANDARD_REQUIRED ON CXX_EXTENSIONS OFF CXX_VISIBILITY_PRESET hidden
    PREFIX "" SUFFIX ".pd_linux" OUTPUT_NAME "${name}" LIBRARY_OUTPUT_DIRECTORY "${folder}")
endfunction()

# maxpkg_pd_external(<name> <source>): the package's external <MAXPKG_EXTERNALS_DIR>/<name>.pd_linux
# of the target <name>_pd. The global property MAXPKG_PD_EXTERNALS lists these targets.
function(maxpkg_pd_external name source)
  maxpkg_pd_module(${name} "${source}" "${MAXPKG_EXTERNALS_DIR}")
  set_property(GLOBAL APPEND PROPERTY MAXPKG_PD_EXTERNALS ${name}_pd)
  # Pd opens help from a box as ../help/<name>-help.pd beside the external: a package in the build
  # tree gets a copy of the package's help patch.
  maxpkg_external_file(help "Pd help patch" ${name})
  get_filename_component(package_dir "${MAXPKG_EXTERNALS_DIR}/.." ABSOLUTE)
  if(NOT package_dir STREQUAL CMAKE_SOURCE_DIR)
    configure_file("${CMAKE_SOURCE_DIR}/${help}" "${package_dir}/${help}" COPYONLY)
  endif()
endfunction()
