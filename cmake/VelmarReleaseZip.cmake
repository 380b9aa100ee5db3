# The Windows release archive velmar-<version>-windows-x86_64.zip, from the
# windows-clang build (the windows-zip preset): the tested velmar.dll with
# its PDB and MSVC-format import library, a mingw-format libvelmar.dll.a
# made from velmar.def, velmar.exe from the nested build, the header, the
# licence and README.txt. Its bytes depend only on those files: the members
# are dated by SOURCE_DATE_EPOCH, else by the changelog's latest entry.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR NOT VELMAR_HOST_TOOLCHAIN)
  message(FATAL_ERROR "The release archive is made by the windows-clang build "
                      "(cmake --workflow --preset windows-zip)")
endif()
find_program(VELMAR_MINGW_DLLTOOL x86_64-w64-mingw32-dlltool REQUIRED)
find_program(VELMAR_ZIP_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
velmar_release_time(velmar_zip_time)

set(velmar_zip_dir ${PROJECT_BINARY_DIR}/release)
set(velmar_def ${PROJECT_SOURCE_DIR}/src/boundary/velmar.def)
# (dlltool names symbols after the output's path: a relative one, so that
# every build folder makes the same library.)
add_custom_command(OUTPUT ${velmar_zip_dir}/libvelmar.dll.a
  COMMAND ${VELMAR_MINGW_DLLTOOL} --input-def ${velmar_def} --dllname velmar.dll
          --output-lib libvelmar.dll.a
  WORKING_DIRECTORY ${velmar_zip_dir}
  DEPENDS ${velmar_def}
  COMMENT "Making the mingw-format import library libvelmar.dll.a" VERBATIM)
configure_file(${PROJECT_SOURCE_DIR}/cmake/release/README.txt.in ${velmar_zip_dir}/README.txt
               @ONLY NEWLINE_STYLE CRLF)

set(VELMAR_RELEASE_ZIP_FILE
    ${PROJECT_BINARY_DIR}/velmar-${PROJECT_VERSION}-windows-x86_64.zip)
set(velmar_top velmar-${PROJECT_VERSION}-windows-x86_64)
set(velmar_exe ${VELMAR_HOST_BINARY_DIR}/tools/velmar.exe)
# Made on every build: velmar.exe comes from the nested build, which decides
# itself whether it is out of date.
add_custom_target(velmar_release_zip ALL
  COMMAND ${VELMAR_ZIP_PYTHON} -B ${PROJECT_SOURCE_DIR}/cmake/scripts/make_zip.py
          ${VELMAR_RELEASE_ZIP_FILE} ${velmar_zip_time}
          ${velmar_top}/README.txt=${velmar_zip_dir}/README.txt
          ${velmar_top}/LICENSE=${PROJECT_SOURCE_DIR}/LICENSE
          ${velmar_top}/bin/velmar.dll=$<TARGET_FILE:velmar>
          ${velmar_top}/bin/velmar.pdb=$<TARGET_FILE_DIR:velmar>/velmar.pdb
          ${velmar_top}/bin/velmar.exe=${VELMAR_HOST_BINARY_DIR}/tools/velmar.exe
          ${velmar_top}/include/velmar.h=${PROJECT_SOURCE_DIR}/include/velmar.h
          ${velmar_top}/lib/libvelmar.dll.a=${velmar_zip_dir}/libvelmar.dll.a
          ${velmar_top}/lib/velmar.def=${velmar_def}
          ${velmar_top}/lib/velmar.lib=$<TARGET_LINKER_FILE:velmar>
  DEPENDS ${velmar_zip_dir}/libvelmar.dll.a
  BYPRODUCTS ${VELMAR_RELEASE_ZIP_FILE}
  COMMENT "Making ${velmar_top}.zip" VERBATIM)
add_dependencies(velmar_release_zip velmar velmar_host)

if(VELMAR_BUILD_TESTS)
  # The archive as a user gets it: unpacked, its velmar.exe verifies its
  # own velmar.dll under Wine, and a mingw program links with its header
  # and libvelmar.dll.a.
  add_test(NAME release.zip
           COMMAND bash ${PROJECT_SOURCE_DIR}/tests/package/check_zip.sh
                   ${VELMAR_RELEASE_ZIP_FILE} ${PROJECT_VERSION} $<TARGET_FILE:velmar>
                   ${PROJECT_SOURCE_DIR}/scripts/wine-run.sh ${VELMAR_HOST_BINARY_DIR}/wine-prefix)
  set_tests_properties(release.zip PROPERTIES FIXTURES_REQUIRED velmar_wine)
endif()
