# Tests every cross build has: its results under each rounding mode against
# those of the x86-64 Linux build, and those against the stored digests.
include(${PROJECT_SOURCE_DIR}/cmake/VelmarNativeDigest.cmake)
velmar_native_digest(velmar_native_digest velmar_digest)
add_test(NAME digest.SameAsX86_64Linux
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/binary/compare_digests.sh ${VELMAR_STORED_DIGESTS}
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
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/binary/check_x87.sh ${CMAKE_OBJDUMP}
                   $<TARGET_FILE:velmar>)
endif()
