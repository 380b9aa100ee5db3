# The velmar tool and the test programs for a toolchain without a C or C++
# runtime (clang for the MSVC ABI here): a nested build of the same sources
# with VELMAR_HOST_TOOLCHAIN in host/ of this build tree. It is told to load
# and test this build's velmar.dll (VELMAR_TEST_LIBRARY), puts that DLL
# beside its velmar.exe, and its tests run from this build's ctest.

include(ExternalProject)
include(GNUInstallDirs)

# Or, given VELMAR_HOST_PROGRAMS, the nested build is configured only, for
# its tests, and takes its programs from that build (scripts/test.sh passes
# the windows-mingw preset's): they are the same programs, and every one
# loads the library named by VELMAR_LIBRARY, which its tests are given.
set(VELMAR_HOST_PROGRAMS "" CACHE PATH
    "A build of these sources with VELMAR_HOST_TOOLCHAIN whose tool and test programs to use")
if(VELMAR_HOST_PROGRAMS)
  set(velmar_host_build BUILD_COMMAND ${CMAKE_COMMAND} -DFROM=${VELMAR_HOST_PROGRAMS}
      -DTO=<BINARY_DIR> -DLIBRARY=$<TARGET_FILE:velmar>
      -P ${PROJECT_SOURCE_DIR}/cmake/scripts/copy_host_programs.cmake)
endif()

set(VELMAR_HOST_BINARY_DIR ${CMAKE_BINARY_DIR}/host)
ExternalProject_Add(velmar_host
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${VELMAR_HOST_BINARY_DIR}
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${VELMAR_HOST_TOOLCHAIN}
             -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
             -DVELMAR_BUILD_TESTS=${VELMAR_BUILD_TESTS}
             -DVELMAR_BUILD_BENCH=OFF
             -DVELMAR_WERROR=${VELMAR_WERROR}
             -DVELMAR_TEST_LIBRARY=$<TARGET_FILE:velmar>
             -DVELMAR_INSTALLED_BUILD=${CMAKE_BINARY_DIR}
             -DVELMAR_INSTALLED_IMPORT_LIBRARY=$<TARGET_LINKER_FILE_NAME:velmar>
             -DVELMAR_GOOGLETEST_LIBRARIES=${VELMAR_GOOGLETEST_LIBRARIES}
             -DVELMAR_NATIVE_DIGEST=${VELMAR_NATIVE_DIGEST}
  ${velmar_host_build}
  INSTALL_COMMAND ""
  # The nested build decides itself what is out of date.
  BUILD_ALWAYS ON
  DEPENDS velmar)

if(VELMAR_BUILD_TESTS)
  enable_testing()
  # ctest of this build runs the nested build's tests as a subdirectory.
  set(velmar_host_tests ${CMAKE_BINARY_DIR}/host-tests.cmake)
  set(velmar_host_test_script "subdirs(\"${VELMAR_HOST_BINARY_DIR}\")\n")
  if(VELMAR_HOST_PROGRAMS)
    string(PREPEND velmar_host_test_script "set(ENV{VELMAR_LIBRARY} \"$<TARGET_FILE:velmar>\")\n")
  endif()
  file(GENERATE OUTPUT ${velmar_host_tests} CONTENT "${velmar_host_test_script}")
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY
               TEST_INCLUDE_FILES ${velmar_host_tests})
endif()

# The installed tree takes its velmar.exe from the nested build; at run
# time it loads the velmar.dll installed beside it, which is this build's.
install(PROGRAMS ${VELMAR_HOST_BINARY_DIR}/tools/velmar.exe
        DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tool)
