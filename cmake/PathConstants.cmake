# maxpkg_path_constants(<name> <constant> <value> [<constant> <value>...])
# An object library <name> that gives the programs linking it the paths of this build as
# constants, <name>::<constant>, declared in "<name>.h". Only the one generated source holds the
# values, so that no path of the checkout reaches a compile command or any other file compiled:
# a compiler cache then shares every other object between checkouts in different folders. A value
# may hold generator expressions.
function(maxpkg_path_constants name)
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/${name}")
  set(declarations "")
  set(definitions "")
  set(pairs ${ARGN})
  while(pairs)
    list(POP_FRONT pairs constant value)
    string(APPEND declarations "extern const char ${constant}[];\n")
    string(APPEND definitions "const char ${constant}[] = R\"path(${value})path\";\n")
  endwhile()
  file(CONFIGURE OUTPUT "${dir}/${name}.h" CONTENT [=[
// Generated when the build is configured: the paths of this build, defined in @name@.cpp.
#pragma once

namespace @name@ {
@declarations@}  // namespace @name@
]=] @ONLY)
  file(GENERATE OUTPUT "${dir}/${name}.cpp" CONTENT "#include \"${name}.h\"

namespace ${name} {
${definitions}}  // namespace ${name}
")
  add_library(${name} OBJECT "${dir}/${name}.cpp")
  target_include_directories(${name} PUBLIC "${dir}")
endfunction()
