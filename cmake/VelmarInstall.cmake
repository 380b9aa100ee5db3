# What `cmake --install` puts in place: the library with its header, a CMake
# package (velmar::velmar), a pkg-config file and the velmar tool; and the
# Debian package of the same files (cpack -G DEB). Test-only builds of the
# library are left out.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(VELMAR_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/velmar)

# On Windows RUNTIME is velmar.dll and ARCHIVE its import library.
install(TARGETS velmar EXPORT velmarTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/velmar.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

if(TARGET velmar_cli)
  if(NOT WIN32)
    # The installed tool finds the library beside it in any prefix.
    file(RELATIVE_PATH velmar_bin_to_lib /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
    set_target_properties(velmar_cli PROPERTIES INSTALL_RPATH "$ORIGIN/${velmar_bin_to_lib}")
  endif()
  install(TARGETS velmar_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(EXPORT velmarTargets NAMESPACE velmar:: DESTINATION ${VELMAR_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/velmarConfig.cmake.in
  ${PROJECT_BINARY_DIR}/velmarConfig.cmake INSTALL_DESTINATION ${VELMAR_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/velmarConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/velmarConfig.cmake
              ${PROJECT_BINARY_DIR}/velmarConfigVersion.cmake
        DESTINATION ${VELMAR_CMAKE_DIR})

# The pkg-config file locates the prefix from its own directory, so the
# installed tree can be moved (or installed with --prefix) as a whole.
file(RELATIVE_PATH VELMAR_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" VELMAR_PC_TO_PREFIX ${VELMAR_PC_TO_PREFIX})
configure_file(${PROJECT_SOURCE_DIR}/cmake/velmar.pc.in ${PROJECT_BINARY_DIR}/velmar.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/velmar.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

if(NOT WIN32)
  set(VELMAR_PACKAGE_MAINTAINER "velmar developers <velmar@example.org>"
      CACHE STRING "Maintainer field of the Debian package")
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_NAME velmar)
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_PACKAGE_CONTACT ${VELMAR_PACKAGE_MAINTAINER})
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
      "chart points and integer settings to colour levels, bit-identical everywhere")
  string(CONCAT CPACK_PACKAGE_DESCRIPTION
      "velmar turns chart points and integer settings into colour levels and\n"
      "factors, with the same bits on every platform. The package holds the\n"
      "shared library libvelmar.so.1, its C header, CMake and pkg-config files,\n"
      "and the velmar command-line tool, which also renders the chart as a PNG.")
  set(CPACK_DEBIAN_PACKAGE_SECTION libs)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  # Dependencies from the libraries the tool and library link (zlib1g,
  # libc6, libstdc++6, ...); the library's own shlibs entry lets the tool's
  # dependency on libvelmar.so.1 resolve to this package.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/src/previewer)
  include(CPack)
endif()
