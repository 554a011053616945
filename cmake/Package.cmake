# The package's parts: the one list of its externals and of what each ships. The build, the
# install rules, the tests and the benchmarks take them from here; nothing else lists them.

# Each external is built from its source (below), for every back end.
set(MAXPKG_EXTERNALS framepour tallyend)

# What each external ships beside its source: what a file is, then its path under the package's
# sources, <class> standing for the class name. package_files.every_external_has_each_of_its_files
# names whatever of these an external lacks, and the rows it lacks in the tables that cover them.
set(MAXPKG_EXTERNAL_FILES
  "source"           "source/projects/<class>/<class>.cpp"
  "tests"            "tests/<class>_test.cpp"
  "threads tests"    "tests/<class>_threads_test.cpp"
  "help patch"       "help/<class>.maxhelp"
  "Pd help patch"    "help/<class>-help.pd"
  "picture"          "help/pictures/<class>-basic.png"
  "reference page"   "docs/<class>.maxref.xml"
  "clicks"           "tests/expected/help_<class>.input"
  "transcript"       "tests/expected/help_<class>.stdout"
  "error transcript" "tests/expected/help_<class>.stderr")

# maxpkg_external_file(<out> <what> <class>): the path under the sources of that file of the external.
function(maxpkg_external_file out what class)
  set(pairs ${MAXPKG_EXTERNAL_FILES})
  while(pairs)
    list(POP_FRONT pairs kind path)
    if(kind STREQUAL what)
      string(REPLACE "<class>" "${class}" path "${path}")
      set(${out} "${path}" PARENT_SCOPE)
      return()
    endif()
  endwhile()
  message(FATAL_ERROR "MAXPKG_EXTERNAL_FILES has no file \"${what}\"")
endfunction()

# The same lists for the tests and benchmarks, package_externals.h (${MAXPKG_GENERATED_DIR} on their
# include path), and for the tools outside CMake, package_externals.txt, a class name a line
# (scripts/demo builds and plays what it names).
function(maxpkg_write_package_lists)
  list(JOIN MAXPKG_EXTERNALS "\n" lines)
  file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/package_externals.txt" CONTENT "${lines}\n")
  list(JOIN MAXPKG_EXTERNALS "\", \"" names)
  set(files "")
  set(pairs ${MAXPKG_EXTERNAL_FILES})
  while(pairs)
    list(POP_FRONT pairs what path)
    string(APPEND files "    {\"${what}\", \"${path}\"},\n")
  endwhile()
  file(CONFIGURE OUTPUT "${MAXPKG_GENERATED_DIR}/package_externals.h" CONTENT [=[
// Generated when the build is configured from cmake/Package.cmake: edit that, not this file.
#pragma once

namespace maxpkg {

// The package's externals, by their class names.
inline constexpr const char* externals[] = {"@names@"};

// A file every external ships: what it is, and its path under the package's sources with <class>
// standing for the class name.
struct external_file {
    const char* what;
    const char* path;
};

inline constexpr external_file external_files[] = {
@files@};

}  // namespace maxpkg
]=] @ONLY)
endfunction()
