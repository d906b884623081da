# Install rules: the headers (C and C++), the library, the command-line tool with its man page and
# shell completions, a CMake package (find_package(morvel CONFIG) gives morvel::morvel), morvel.pc
# and the licence
# (share/doc/morvel/LICENSE).
# Every installed file is relocatable: paths are relative to the prefix.
if(NOT MORVEL_INSTALL)
  return()
endif()

include(CMakePackageConfigHelpers)

set(MORVEL_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/morvel"
    CACHE STRING "Where the CMake package files are installed, relative to the prefix")
set(MORVEL_INSTALL_PKGCONFIGDIR "${CMAKE_INSTALL_LIBDIR}/pkgconfig"
    CACHE STRING "Where morvel.pc is installed, relative to the prefix")

# On Windows the DLL goes beside the programs that load it and the import
# library to lib/; elsewhere the shared library goes to lib/.
install(TARGETS tavrin-morvel EXPORT morvel-targets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES include/morvel.h include/morvel.hpp DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
if(TARGET morvel)
  install(TARGETS morvel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES docs/morvel.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  # The shell completions, each where its shell looks under the prefix
  # (bash-completion and fish through XDG_DATA_DIRS; zsh's site-functions is
  # in its fpath, and a Debian package puts it in vendor-completions).
  set(MORVEL_INSTALL_ZSH_COMPLETIONDIR "${CMAKE_INSTALL_DATADIR}/zsh/site-functions"
      CACHE STRING "Where the zsh completion _morvel is installed, relative to the prefix")
  install(FILES tools/completions/morvel.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
          RENAME morvel)
  install(FILES tools/completions/_morvel DESTINATION ${MORVEL_INSTALL_ZSH_COMPLETIONDIR})
  install(FILES tools/completions/morvel.fish DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
endif()

install(EXPORT morvel-targets
  NAMESPACE morvel::
  FILE morvel-targets.cmake
  DESTINATION ${MORVEL_INSTALL_CMAKEDIR})
configure_package_config_file(cmake/morvelConfig.cmake.in
  "${PROJECT_BINARY_DIR}/morvelConfig.cmake"
  INSTALL_DESTINATION ${MORVEL_INSTALL_CMAKEDIR})
write_basic_package_version_file("${PROJECT_BINARY_DIR}/morvelConfigVersion.cmake"
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES "${PROJECT_BINARY_DIR}/morvelConfig.cmake"
              "${PROJECT_BINARY_DIR}/morvelConfigVersion.cmake"
        DESTINATION ${MORVEL_INSTALL_CMAKEDIR})

# pkg-config: the library has no "lib" prefix, so -lmorvel cannot name it and
# the .pc names the file itself (on Windows, the import library). Apple's
# linker has no -l:FILE, so there the .pc gives the full path.
if(WIN32)
  set(morvel_pc_file "tavrin-morvel${CMAKE_IMPORT_LIBRARY_SUFFIX}")
else()
  set(morvel_pc_file "tavrin-morvel${CMAKE_SHARED_LIBRARY_SUFFIX}")
endif()
if(APPLE)
  set(morvel_pc_libs "\${libdir}/${morvel_pc_file}")
else()
  set(morvel_pc_libs "-L\${libdir} -l:${morvel_pc_file}")
endif()
# The prefix is found from the .pc file's own place, so the install can move.
file(RELATIVE_PATH morvel_pc_to_prefix "/${MORVEL_INSTALL_PKGCONFIGDIR}" "/")
string(REGEX REPLACE "/$" "" morvel_pc_to_prefix "${morvel_pc_to_prefix}")
configure_file(cmake/morvel.pc.in "${PROJECT_BINARY_DIR}/morvel.pc" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/morvel.pc" DESTINATION ${MORVEL_INSTALL_PKGCONFIGDIR})
