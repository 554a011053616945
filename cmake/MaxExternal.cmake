# Building externals, and executables that host them. What an external is made of (its sources,
# the object layer, warnings) is said here once; how it is linked and named for a host is the
# back end's, in cmake/backends/<back end>.cmake.

set(MAXPKG_API_HEADER "${CMAKE_SOURCE_DIR}/platform/max-api/max_api.h")
# Clang's missing-braces asks for braces around an aggregate's base in every table of test cases.
set(MAXPKG_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Werror $<$<CXX_COMPILER_ID:Clang>:-Wno-missing-braces>)

# The hosts the externals are built for, each a cmake/backends/<name>.cmake. The stand-in host is
# always among them: the tests run on it, and it judges what the other hosts do.
set(MAXPKG_BACKENDS "standin" CACHE STRING "The hosts the externals are built for (standin, pd)")
set_property(CACHE MAXPKG_BACKENDS PROPERTY STRINGS "standin" "standin;pd")
if(NOT "standin" IN_LIST MAXPKG_BACKENDS)
  message(FATAL_ERROR "MAXPKG_BACKENDS is \"${MAXPKG_BACKENDS}\": it must hold standin, the host the tests run on")
endif()
set(_backend_files "")
foreach(_backend IN LISTS MAXPKG_BACKENDS)
  set(_backend_file "${CMAKE_SOURCE_DIR}/cmake/backends/${_backend}.cmake")
  if(NOT EXISTS "${_backend_file}")
    message(FATAL_ERROR "MAXPKG_BACKENDS holds \"${_backend}\": there is no ${_backend_file}")
  endif()
  list(APPEND _backend_files "${_backend_file}")
endforeach()

# The host API's functions, read from the header: each MAX_API line's name, the thread tag of the
# comment above it (a comment may serve several lines in a row) and the banner it stands under.
file(STRINGS "${MAXPKG_API_HEADER}" _header_lines)
set(MAXPKG_API_FUNCTIONS "")
set(MAXPKG_API_RULES "")
set(_groups "")
set(_call_groups "")
set(_tag "")
set(_group "")
foreach(_line IN LISTS _header_lines)
  if(_line MATCHES "^/\\* -+ ([a-z ,]+) \\*/$")
    string(REPLACE "," "" _group "${CMAKE_MATCH_1}")
    string(REPLACE " " "_" _group "${_group}")
  endif()
  if(_line MATCHES "^/\\*")
    set(_tag "")
  endif()
  if(_line MATCHES "\\[(main-thread|main or scheduler|any thread)\\]")
    set(_tag "${CMAKE_MATCH_1}")
  endif()
  if(_line MATCHES "^MAX_API .*[ *]([A-Za-z_][A-Za-z_0-9]*)\\(")
    set(_name "${CMAKE_MATCH_1}")
    if(_tag STREQUAL "")
      message(FATAL_ERROR "max_api.h: ${_name} has no thread tag in the comment above it")
    endif()
    if(_group STREQUAL "")
      message(FATAL_ERROR "max_api.h: ${_name} stands under no banner")
    endif()
    list(APPEND MAXPKG_API_FUNCTIONS "${_name}")
    string(REPLACE "main-thread" "main" _rule "${_tag}")
    string(REPLACE "main or scheduler" "main_or_scheduler" _rule "${_rule}")
    string(REPLACE "any thread" "any" _rule "${_rule}")
    list(APPEND MAXPKG_API_RULES "${_rule}")
    list(APPEND _call_groups "${_group}")
    if(NOT _group IN_LIST _groups)
      list(APPEND _groups "${_group}")
    endif()
  endif()
endforeach()
set(MAXPKG_API_LIST "${CMAKE_BINARY_DIR}/host_api.list")
list(JOIN MAXPKG_API_FUNCTIONS "\n" _api_text)
file(WRITE "${MAXPKG_API_LIST}" "${_api_text}\n")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${MAXPKG_API_HEADER}")

# The same, as C++ for every back end, the validator and the tests: an enumerator per function and
# a table of names, thread rules and groups in header order, in ${MAXPKG_GENERATED_DIR}/max_api_calls.h.
set(MAXPKG_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
set(_enumerators "")
set(_entries "")
foreach(_name _rule _group IN ZIP_LISTS MAXPKG_API_FUNCTIONS MAXPKG_API_RULES _call_groups)
  string(APPEND _enumerators "    ${_name},\n")
  string(APPEND _entries "    {\"${_name}\", thread_rule::${_rule}, api_group::${_group}},\n")
endforeach()
list(JOIN _groups ", " _group_enumerators)
file(CONFIGURE OUTPUT "${MAXPKG_GENERATED_DIR}/max_api_calls.h" CONTENT [=[
// Generated from max_api.h when the build is configured: edit the header, not this file.
#pragma once

#include <cstddef>

namespace maxapi {

// The threads a call may come from, as the header's tags say.
enum class thread_rule { main, main_or_scheduler, any };

// The banners the header groups its calls under.
enum class api_group { @_group_enumerators@ };

enum class api_call {
@_enumerators@};

struct api_call_info {
    const char* name;
    thread_rule rule;
    api_group group;
};

// Indexed by api_call.
inline constexpr api_call_info api_calls[] = {
@_entries@};

inline constexpr std::size_t api_call_count = sizeof(api_calls) / sizeof(api_calls[0]);

constexpr const api_call_info& info_of(api_call call) { return api_calls[static_cast<std::size_t>(call)]; }

}  // namespace maxapi
]=] @ONLY)

foreach(_backend_file IN LISTS _backend_files)
  include("${_backend_file}")
endforeach()

# add_host_neutral_module(<target> SOURCES <files...> [LAYER] [OBJECTS])
# A loadable module of the package's own code, compiled alike for every host and linked for none:
# C++17, hidden symbols, warnings as errors. LAYER compiles the object layer and the reference page
# writer in (each module gets its own copy). The back end that calls it names, links and places it
# (add_standin_module for the stand-in host, maxpkg_pd_module for Pd). OBJECTS makes, with the same
# settings, the objects of code that several modules link, each its own copy of them, compiled once.
function(add_host_neutral_module name)
  cmake_parse_arguments(ARG "LAYER;OBJECTS" "" "SOURCES" ${ARGN})
  if(ARG_OBJECTS)
    add_library(${name} OBJECT ${ARG_SOURCES})
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  else()
    add_library(${name} MODULE ${ARG_SOURCES})
  endif()
  set_target_properties(${name} PROPERTIES
    CXX_STANDARD 17 CXX_STANDARD_REQUIRED ON CXX_EXTENSIONS OFF
    C_STANDARD 11
    C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}/platform/max-api")
  if(ARG_LAYER)
    target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}/platform/min-api/include"
                                                "${CMAKE_SOURCE_DIR}/source/refpage")
  endif()
  target_compile_options(${name} PRIVATE ${MAXPKG_WARNINGS})
  # GCC merges template statics across modules as unique symbols unless told not to, which would
  # let two externals in one process share one layer's state; Clang makes no such symbols.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT WIN32)
    target_compile_options(${name} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-fno-gnu-unique>)
  endif()
endfunction()

# add_standin_module(<name> SOURCES <files...> [LAYER] [OUTPUT_DIR <dir>])
# A host-neutral module linked and placed for the stand-in host, where the tests load it: its bundle
# in <dir> (the package's externals folder by default). It exports only its entry point and leaves
# the host API undefined, to be bound by name when the host opens it.
function(add_standin_module name)
  cmake_parse_arguments(ARG "LAYER" "OUTPUT_DIR" "SOURCES" ${ARGN})
  if(NOT ARG_OUTPUT_DIR)
    set(ARG_OUTPUT_DIR "${MAXPKG_EXTERNALS_DIR}")
  endif()
  set(layer)
  if(ARG_LAYER)
    set(layer LAYER)
  endif()
  add_host_neutral_module(${name} SOURCES ${ARG_SOURCES} ${layer})
  maxpkg_standin_bundle(${name} "${ARG_OUTPUT_DIR}")
endfunction()

# add_max_external(<source file>)
# An external of the package (MAXPKG_EXTERNALS), built for every host in MAXPKG_BACKENDS: its class
# is named after its one source file, and so is its stand-in target; each back end lists its own
# targets too.
function(add_max_external source)
  get_filename_component(name "${source}" NAME_WE)
  get_filename_component(source "${source}" ABSOLUTE)
  foreach(backend IN LISTS MAXPKG_BACKENDS)
    cmake_language(CALL maxpkg_${backend}_external ${name} "${source}")
  endforeach()
endfunction()
