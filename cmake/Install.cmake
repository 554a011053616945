# The package as a user installs it: `cmake --install <build> --prefix DIR` writes two folders and
# nothing else.
# - DIR/framepour-tallyend/: the host's package, the layout of this folder without its sources,
#   tests or build: externals/ with the built externals, and the files package-info.json lists in
#   help/, docs/, media/ and extras/, beside package-info.json, LICENSE, CHANGELOG.md and a README
#   for its users.
# - DIR/pd/framepour-tallyend/: a Pure Data library as Pd's package manager lays one out, in a
#   folder named after it: each <class>.pd_linux beside its <class>-help.pd, the pages in docs/ (where
#   the externals keep them), LICENSE, CHANGELOG.md and a README. Only when Pd is a back end.
# The pages are installed last and dated at install time, after the binaries they describe, so that
# a load from the installed folders finds them current and writes nothing.

string(JSON MAXPKG_PACKAGE_NAME GET "${MAXPKG_PACKAGE_INFO}" name)
set(MAXPKG_INSTALL_PACKAGE "${MAXPKG_PACKAGE_NAME}")
set(MAXPKG_INSTALL_PD_LIBRARY "pd/${MAXPKG_PACKAGE_NAME}")
set(_install_templates "${CMAKE_SOURCE_DIR}/cmake/install")

# The files package-info.json lists in one of its folders, as paths under the source folder.
function(maxpkg_listed_files folder out)
  string(JSON count LENGTH "${MAXPKG_PACKAGE_INFO}" filelist ${folder})
  set(files "")
  if(count GREATER 0)
    math(EXPR last "${count} - 1")
    foreach(i RANGE ${last})
      string(JSON name GET "${MAXPKG_PACKAGE_INFO}" filelist ${folder} ${i})
      list(APPEND files "${folder}/${name}")
    endforeach()
  endif()
  set(${out} "${files}" PARENT_SCOPE)
endfunction()

# Installs each listed file at the same path under destination.
function(maxpkg_install_listed destination)
  foreach(file IN LISTS ARGN)
    get_filename_component(subfolder "${file}" DIRECTORY)
    install(FILES "${CMAKE_SOURCE_DIR}/${file}" DESTINATION "${destination}/${subfolder}")
  endforeach()
endfunction()

# The pages, installed into <destination>/docs and then dated now: after every binary installed
# before them.
function(maxpkg_install_pages destination)
  maxpkg_listed_files(docs pages)
  maxpkg_install_listed("${destination}" ${pages})
  foreach(page IN LISTS pages)
    install(CODE "file(TOUCH \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${destination}/${page}\")")
  endforeach()
endfunction()

# The README of an installed folder, from its template, with the version filled in.
function(maxpkg_install_readme template destination)
  set(readme "${CMAKE_BINARY_DIR}/install/${template}")
  configure_file("${_install_templates}/${template}" "${readme}" @ONLY)
  install(FILES "${readme}" DESTINATION "${destination}" RENAME README.md)
endfunction()

get_property(_pd_externals GLOBAL PROPERTY MAXPKG_PD_EXTERNALS)

# The host's package.
foreach(_external IN LISTS MAXPKG_EXTERNALS)
  maxpkg_bundle_folder(_bundle "${MAXPKG_INSTALL_PACKAGE}/externals" ${_external})
  install(TARGETS ${_external} LIBRARY DESTINATION "${_bundle}")
endforeach()
if(_pd_externals)
  install(TARGETS ${_pd_externals} LIBRARY DESTINATION "${MAXPKG_INSTALL_PACKAGE}/externals")
endif()
foreach(_folder help media extras)
  maxpkg_listed_files(${_folder} _files)
  maxpkg_install_listed("${MAXPKG_INSTALL_PACKAGE}" ${_files})
endforeach()
install(FILES package-info.json LICENSE CHANGELOG.md DESTINATION "${MAXPKG_INSTALL_PACKAGE}")
maxpkg_install_readme(README-package.md "${MAXPKG_INSTALL_PACKAGE}")
maxpkg_install_pages("${MAXPKG_INSTALL_PACKAGE}")

# The Pd library.
if(_pd_externals)
  install(TARGETS ${_pd_externals} LIBRARY DESTINATION "${MAXPKG_INSTALL_PD_LIBRARY}")
  foreach(_external IN LISTS MAXPKG_EXTERNALS)
    maxpkg_external_file(_help "Pd help patch" ${_external})
    install(FILES "${_help}" DESTINATION "${MAXPKG_INSTALL_PD_LIBRARY}")
  endforeach()
  install(FILES LICENSE CHANGELOG.md DESTINATION "${MAXPKG_INSTALL_PD_LIBRARY}")
  maxpkg_install_readme(README-pd.md "${MAXPKG_INSTALL_PD_LIBRARY}")
  maxpkg_install_pages("${MAXPKG_INSTALL_PD_LIBRARY}")
endif()
