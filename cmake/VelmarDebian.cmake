# The Debian packages, one per install component (cpack -G DEB from a build
# configured for /usr, as the debian preset is):
#   libvelmar1     the runtime library in /usr/lib/<multiarch>, with an
#                  ldconfig trigger and a shlibs entry
#   libvelmar-dev  header, .so link, static library, CMake package,
#                  pkg-config file, velmar(3), the user documentation
#   velmar         the tool, its manual page and bash, zsh and fish
#                  completions
# Each carries the machine-readable copyright file made from LICENSE, the
# changelog (cmake/debian/changelog) and its lintian overrides; binaries
# are stripped.
set(VELMAR_PACKAGE_MAINTAINER "velmar developers <velmar@example.org>"
    CACHE STRING "Maintainer field of the Debian packages")
set(velmar_debian ${PROJECT_SOURCE_DIR}/cmake/debian)
set(velmar_packaging ${PROJECT_BINARY_DIR}/debian)

# The changelog's latest entry must be this version.
find_program(VELMAR_PARSECHANGELOG dpkg-parsechangelog REQUIRED)
execute_process(COMMAND ${VELMAR_PARSECHANGELOG} -l ${velmar_debian}/changelog -S Version
                OUTPUT_VARIABLE velmar_changelog_version OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
if(NOT velmar_changelog_version STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "cmake/debian/changelog is at ${velmar_changelog_version}, "
                      "the project at ${PROJECT_VERSION}")
endif()
# The packages' archive members, tar entries and gzip headers are dated by
# SOURCE_DATE_EPOCH when it is set, else by the changelog's latest entry,
# as the manual page is.
execute_process(COMMAND ${VELMAR_PARSECHANGELOG} -l ${velmar_debian}/changelog -S Timestamp
                OUTPUT_VARIABLE velmar_changelog_time OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)

# copyright in the Debian format: the licence text of LICENSE, indented by
# one space, empty lines written as " ."
file(READ ${PROJECT_SOURCE_DIR}/LICENSE velmar_licence)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" velmar_copyright_line "${velmar_licence}")
set(velmar_copyright_holder ${CMAKE_MATCH_1})
string(FIND "${velmar_licence}" "Permission is hereby granted" velmar_terms_start)
string(SUBSTRING "${velmar_licence}" ${velmar_terms_start} -1 velmar_terms)
string(STRIP "${velmar_terms}" velmar_terms)
string(REPLACE "\n\n" "\n.\n" velmar_terms "${velmar_terms}")
string(REPLACE "\n" "\n " velmar_terms "${velmar_terms}")
file(WRITE ${velmar_packaging}/copyright
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: velmar\n"
  "Upstream-Contact: ${VELMAR_PACKAGE_MAINTAINER}\n"
  "\n"
  "Files: *\n"
  "Copyright: ${velmar_copyright_holder}\n"
  "License: Expat\n"
  " ${velmar_terms}\n")

# The changelog, compressed as policy asks (gzip -9n: no name, no time).
find_program(VELMAR_GZIP gzip REQUIRED)
add_custom_command(OUTPUT ${velmar_packaging}/changelog.gz
  COMMAND ${VELMAR_GZIP} -9nc ${velmar_debian}/changelog > ${velmar_packaging}/changelog.gz
  DEPENDS ${velmar_debian}/changelog VERBATIM)
add_custom_target(velmar_debian_changelog ALL DEPENDS ${velmar_packaging}/changelog.gz)

# Files only the packages have, for each component and its package.
set(velmar_packages runtime libvelmar1 dev libvelmar-dev tool velmar)
while(velmar_packages)
  list(POP_FRONT velmar_packages component package)
  string(TOUPPER ${component} COMPONENT)
  set(CPACK_DEBIAN_${COMPONENT}_PACKAGE_NAME ${package})
  install(FILES ${velmar_packaging}/copyright ${velmar_packaging}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package}
          COMPONENT ${component} EXCLUDE_FROM_ALL)
  if(EXISTS ${velmar_debian}/${package}.lintian-overrides)
    install(FILES ${velmar_debian}/${package}.lintian-overrides
            DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME ${package}
            COMPONENT ${component} EXCLUDE_FROM_ALL)
  endif()
endwhile()
# The user documentation goes with the development files.
install(FILES ${VELMAR_DOC_PAGES} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/libvelmar-dev
        COMPONENT dev EXCLUDE_FROM_ALL)

# The library package's control files: the trigger that makes dpkg run
# ldconfig after installing or removing it, and its shlibs entry and
# symbols file, through which packages built against it depend on this
# version or a later one.
# (CPack's own shlibs option would also add maintainer scripts that call
# ldconfig themselves.)
file(WRITE ${velmar_packaging}/triggers "activate-noawait ldconfig\n")
file(WRITE ${velmar_packaging}/shlibs
  "libvelmar ${PROJECT_VERSION_MAJOR} libvelmar1 (>= ${PROJECT_VERSION})\n")
# The symbols file: each export with the version that first had it.
file(WRITE ${velmar_packaging}/symbols
  "libvelmar.so.${PROJECT_VERSION_MAJOR} libvelmar1 #MINVER#\n"
  "* Build-Depends-Package: libvelmar-dev\n"
  " mcafunc1@Base 1.0.0\n mcafunc2@Base 1.0.0\n mcafunc3@Base 1.0.0\n"
  " mcafunc4@Base 1.0.0\n mcafunc5@Base 1.0.0\n mcafunc6@Base 1.0.0\n")

# dpkg-shlibdeps takes the tool's dependency on the library from the
# package being built: the library as it finds it first is a link in a
# package tree of its own (libvelmar1/ with DEBIAN/shlibs), so that it never
# reaches the shlibs file of a libvelmar1 installed on the build machine.
set(velmar_library_tree ${velmar_packaging}/libvelmar1)
set(velmar_library_tree_libdir ${velmar_library_tree}${CMAKE_INSTALL_FULL_LIBDIR})
file(MAKE_DIRECTORY ${velmar_library_tree}/DEBIAN ${velmar_library_tree_libdir})
foreach(control IN ITEMS shlibs symbols)
  file(COPY_FILE ${velmar_packaging}/${control} ${velmar_library_tree}/DEBIAN/${control}
       ONLY_IF_DIFFERENT)
endforeach()
file(CREATE_LINK ${PROJECT_BINARY_DIR}/src/libvelmar.so.${PROJECT_VERSION_MAJOR}
     ${velmar_library_tree_libdir}/libvelmar.so.${PROJECT_VERSION_MAJOR} SYMBOLIC)

# Packages are made for /usr only: the library directory and the tool's
# lack of a library search path are decided when configuring.
file(WRITE ${velmar_packaging}/CPackProjectConfig.cmake
  "if(NOT \"${CMAKE_INSTALL_PREFIX}\" STREQUAL \"/usr\")\n"
  "  message(FATAL_ERROR \"The Debian packages need a build configured with \"\n"
  "                      \"CMAKE_INSTALL_PREFIX=/usr (cmake --preset debian)\")\n"
  "endif()\n"
  "if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})\n"
  "  set(ENV{SOURCE_DATE_EPOCH} ${velmar_changelog_time})\n"
  "endif()\n")
set(CPACK_PROJECT_CONFIG_FILE ${velmar_packaging}/CPackProjectConfig.cmake)

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime dev tool)
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_NAME velmar)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${VELMAR_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Modes independent of the builder's umask: 0755 for the directories that
# installing makes, 0644 for control files other than maintainer scripts.
# (Installed files and programs already get 0644 and 0755.)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/scripts/deb_member_modes.cmake)

set(velmar_about
  "velmar turns chart points and integer settings into colour levels and\n"
  "factors, with the same bits on every platform and compiler.")
string(CONCAT CPACK_DEBIAN_RUNTIME_DESCRIPTION
  "library for bit-identical colour levels and factors\n" ${velmar_about} "\n"
  "This package holds the shared library libvelmar.so.1.")
string(CONCAT CPACK_DEBIAN_DEV_DESCRIPTION
  "library for bit-identical colour levels and factors - development files\n"
  ${velmar_about} "\n"
  "This package holds the C header, the static library, the CMake package\n"
  "(velmar::velmar, velmar::velmar_static) and the pkg-config file for\n"
  "building programs that use libvelmar.")
string(CONCAT CPACK_DEBIAN_TOOL_DESCRIPTION
  "command-line front end of the velmar library\n" ${velmar_about} "\n"
  "The velmar tool prints what each of the library's exports returns and\n"
  "renders the colour chart as a PNG picture.")

# CPack has no Multi-Arch field: it goes in as a line of its own after the
# section. The library and its development files can be installed for
# several architectures at once (their shared files have the same bytes on
# all); the tool of any architecture serves all, as its results are the
# same bits.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION "libs\nMulti-Arch: same")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA
    ${velmar_packaging}/triggers ${velmar_packaging}/shlibs ${velmar_packaging}/symbols)

set(CPACK_DEBIAN_DEV_PACKAGE_SECTION "libdevel\nMulti-Arch: same")
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libvelmar1 (= ${PROJECT_VERSION})")

# The tool's dependencies on libc6, libstdc++6, zlib1g, ... and libvelmar1,
# all from dpkg-shlibdeps.
set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION "utils\nMulti-Arch: foreign")
set(CPACK_DEBIAN_TOOL_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${velmar_library_tree_libdir})

include(CPack)
