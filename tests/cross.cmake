# Tests every cross build has: its results under each rounding mode against
# those of the x86-64 Linux build. That build's digest program is
# VELMAR_NATIVE_DIGEST, the one of a linux build of the same sources
# (scripts/test.sh passes the linux preset's), else it comes from a native
# build inside this build tree, so that the comparison never depends on
# another preset having been built.
set(VELMAR_NATIVE_DIGEST "" CACHE FILEPATH
    "velmar_digest of an x86-64 Linux build of these sources (empty: build one here)")
if(VELMAR_NATIVE_DIGEST)
  set(velmar_native_digest ${VELMAR_NATIVE_DIGEST})
else()
  include(ExternalProject)
  ExternalProject_Add(velmar_native_digest
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${CMAKE_BINARY_DIR}/native
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DVELMAR_BUILD_BENCH=OFF
    BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target velmar_digest
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON)
  add_dependencies(velmar_digest velmar_native_digest)
  set(velmar_native_digest ${CMAKE_BINARY_DIR}/native/tests/velmar_digest)
endif()
add_test(NAME digest.SameAsX86_64Linux
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/compare_digests.sh
                 ${velmar_native_digest}
                 ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:velmar_digest>)

if(NOT WIN32)
  # Under qemu-user one chunk of 2^22 argument pairs of the sweep costs 3 to
  # 5 s of processor time, about twenty times the native cost: these builds
  # check every 255th chunk and the last one (four chunks, an odd stride as
  # on Windows).
  set_tests_properties(library.Sweep PROPERTIES ENVIRONMENT VELMAR_SWEEP_STRIDE=255)
endif()

if(CMAKE_SYSTEM_PROCESSOR STREQUAL "i686")
  # The x87 unit only moves values in the built library.
  add_test(NAME elf.NoX87Arithmetic
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/check_x87.sh ${CMAKE_OBJDUMP}
                   $<TARGET_FILE:velmar>)
endif()
