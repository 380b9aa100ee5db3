# What `cmake --install` puts in place, in three components:
#   runtime  the shared library (velmar.dll on Windows)
#   dev      header, .so link, static library (ELF systems) or import
#            libraries and velmar.def, CMake package (velmar::velmar and
#            velmar::velmar_static), pkg-config file, velmar(3) with its
#            links mcafunc1(3) to mcafunc6(3) (not on Windows)
#   tool     the velmar tool, with its manual page and its bash, zsh and
#            fish completions
# plus the licence and the user documentation (doc) and, on Windows, the
# debug files (debug, only on request: cmake --install BUILD --component
# debug). The Debian packages libvelmar1, libvelmar-dev and velmar are made
# of the three components (cpack -G DEB, cmake/VelmarDebian.cmake).
# Test-only builds of the library are left out.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(VELMAR_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/velmar)

# On Windows RUNTIME is velmar.dll and ARCHIVE its import library.
install(TARGETS velmar EXPORT velmarTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime
                NAMELINK_COMPONENT dev
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
if(TARGET velmar_static)
  install(TARGETS velmar_static EXPORT velmarTargets
          ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/include/velmar.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT doc)
# The user documentation (docs/using.md and the other pages beside it).
file(GLOB VELMAR_DOC_PAGES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.md)
install(FILES ${VELMAR_DOC_PAGES} DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT doc)

if(WIN32)
  # velmar.def, from which other toolchains make an import library; an
  # MSVC-format velmar.lib from it where the linker made a GNU-format one.
  set(velmar_def ${PROJECT_SOURCE_DIR}/src/boundary/velmar.def)
  install(FILES ${velmar_def} DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    find_program(VELMAR_DLLTOOL llvm-dlltool REQUIRED)
    set(velmar_msvc_lib ${PROJECT_BINARY_DIR}/src/velmar.lib)
    add_custom_command(OUTPUT ${velmar_msvc_lib}
      COMMAND ${VELMAR_DLLTOOL} -m i386:x86-64 -d ${velmar_def} -l ${velmar_msvc_lib}
      DEPENDS ${velmar_def}
      COMMENT "Making the MSVC-format import library velmar.lib" VERBATIM)
    add_custom_target(velmar_msvc_import_library ALL DEPENDS ${velmar_msvc_lib})
    install(FILES ${velmar_msvc_lib} DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
    set(velmar_debug_file $<TARGET_FILE:velmar>.debug)
  else()
    set(velmar_debug_file $<TARGET_FILE_DIR:velmar>/velmar.pdb)
  endif()
  install(FILES ${velmar_debug_file} DESTINATION ${CMAKE_INSTALL_BINDIR}
          COMPONENT debug EXCLUDE_FROM_ALL)
endif()

# velmar(3), with mcafunc1(3) to mcafunc6(3) as links to it, compressed as
# Debian policy asks (gzip -9n: no name, no time).
if(NOT WIN32)
  find_program(VELMAR_GZIP gzip REQUIRED)
  set(velmar_man3 ${PROJECT_BINARY_DIR}/man3)
  configure_file(${PROJECT_SOURCE_DIR}/docs/man/velmar.3.in ${velmar_man3}/velmar.3 @ONLY)
  add_custom_command(OUTPUT ${velmar_man3}/velmar.3.gz
    COMMAND ${VELMAR_GZIP} -9nc ${velmar_man3}/velmar.3 > ${velmar_man3}/velmar.3.gz
    DEPENDS ${velmar_man3}/velmar.3 VERBATIM)
  add_custom_target(velmar_library_man_page ALL DEPENDS ${velmar_man3}/velmar.3.gz)
  set(velmar_man3_files ${velmar_man3}/velmar.3.gz)
  foreach(index RANGE 1 6)
    file(CREATE_LINK velmar.3.gz ${velmar_man3}/mcafunc${index}.3.gz SYMBOLIC)
    list(APPEND velmar_man3_files ${velmar_man3}/mcafunc${index}.3.gz)
  endforeach()
  install(FILES ${velmar_man3_files} DESTINATION ${CMAKE_INSTALL_MANDIR}/man3 COMPONENT dev)
endif()

if(TARGET velmar_cli)
  if(NOT WIN32)
    # The installed tool finds the library beside it in any prefix, unless
    # the library goes to a system directory (as for /usr on Debian).
    if(NOT CMAKE_INSTALL_FULL_LIBDIR IN_LIST CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES)
      file(RELATIVE_PATH velmar_bin_to_lib /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
      set_target_properties(velmar_cli PROPERTIES INSTALL_RPATH "$ORIGIN/${velmar_bin_to_lib}")
    endif()
  endif()
  install(TARGETS velmar_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tool)
endif()
if(TARGET velmar_man_page)
  install(FILES ${VELMAR_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tool)
  install(FILES ${PROJECT_SOURCE_DIR}/tools/velmar.bash-completion
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
          RENAME velmar COMPONENT tool)
  # Where Debian's zsh and fish look for the completions of packages.
  install(FILES ${PROJECT_SOURCE_DIR}/tools/velmar.zsh-completion
          DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions
          RENAME _velmar COMPONENT tool)
  install(FILES ${PROJECT_SOURCE_DIR}/tools/velmar.fish
          DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d COMPONENT tool)
endif()

install(EXPORT velmarTargets NAMESPACE velmar:: DESTINATION ${VELMAR_CMAKE_DIR}
        COMPONENT dev)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/velmarConfig.cmake.in
  ${PROJECT_BINARY_DIR}/velmarConfig.cmake INSTALL_DESTINATION ${VELMAR_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/velmarConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/velmarConfig.cmake
              ${PROJECT_BINARY_DIR}/velmarConfigVersion.cmake
        DESTINATION ${VELMAR_CMAKE_DIR} COMPONENT dev)

# The pkg-config file finds the prefix from its own place (${pcfiledir}),
# so that an installed tree can be moved or unpacked anywhere. Installed
# into /usr it names /usr itself instead: pkg-config leaves system
# directories such as /usr/include out of the flags it prints only when
# they are written as such. It is written when installing, for the prefix
# installed into.
if(IS_ABSOLUTE ${CMAKE_INSTALL_LIBDIR})
  set(velmar_pc_relocatable "")
else()
  file(RELATIVE_PATH velmar_pc_to_prefix /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
  string(REGEX REPLACE "/$" "" velmar_pc_to_prefix "${velmar_pc_to_prefix}")
  # (escaped once more for the install script below)
  set(velmar_pc_relocatable "\\\${pcfiledir}/${velmar_pc_to_prefix}")
endif()
set(VELMAR_PC_PREFIX "@velmar_pc_prefix@")
configure_file(${PROJECT_SOURCE_DIR}/cmake/velmar.pc.in ${PROJECT_BINARY_DIR}/velmar.pc.in @ONLY)
# file(INSTALL) gives it and its directory the modes of every installed
# file, whatever the umask. It is written first to a folder of the build
# tree named after the destination, so that installs of one build into
# different places at the same time (as its tests do) each install their own.
install(CODE "
  string(SHA256 velmar_pc_destination \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  set(velmar_pc_folder \"${PROJECT_BINARY_DIR}/pkgconfig/\${velmar_pc_destination}\")
  set(velmar_pc_prefix \"${velmar_pc_relocatable}\")
  if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\" OR NOT velmar_pc_prefix)
    set(velmar_pc_prefix \"\${CMAKE_INSTALL_PREFIX}\")
  endif()
  configure_file(\"${PROJECT_BINARY_DIR}/velmar.pc.in\" \"\${velmar_pc_folder}/velmar.pc\" @ONLY)
  file(INSTALL \"\${velmar_pc_folder}/velmar.pc\"
       DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig\"
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  file(REMOVE_RECURSE \"\${velmar_pc_folder}\")" COMPONENT dev)

if(NOT WIN32)
  include(cmake/VelmarDebian.cmake)
endif()
