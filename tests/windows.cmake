# Tests only Windows builds have: the DLL's boundary as the loader and a
# host see it, the image itself, and its results against the Linux build.
# Every test program of this directory runs under Wine.

add_executable(velmar_boundary_tests windows_boundary_test.cpp)
target_link_libraries(velmar_boundary_tests PRIVATE velmar_test_host GTest::gtest_main
                                                    Threads::Threads)
velmar_test_flags(velmar_boundary_tests)
velmar_add_suites(velmar_boundary_tests windows "" Boundary)

# The Linux library's digest comes from a native build of the same sources
# inside this build tree, so that the comparison never depends on another
# preset having been built.
include(ExternalProject)
ExternalProject_Add(velmar_native_digest
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${CMAKE_BINARY_DIR}/native
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DVELMAR_BUILD_BENCH=OFF
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target velmar_digest
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON)
add_dependencies(velmar_digest velmar_native_digest)
add_test(NAME digest.SameAsLinux
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/compare_digests.sh
                 ${CMAKE_BINARY_DIR}/native/tests/velmar_digest
                 ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:velmar_digest>)

get_property(velmar_wine_programs DIRECTORY PROPERTY TESTS)
velmar_wine_tests(${velmar_wine_programs})

add_test(NAME wine.Boot COMMAND ${VELMAR_WINE_RUN} --boot ${VELMAR_WINE_PREFIX})
set_tests_properties(wine.Boot PROPERTIES FIXTURES_SETUP velmar_wine)
add_test(NAME wine.Stop COMMAND ${VELMAR_WINE_RUN} --stop ${VELMAR_WINE_PREFIX})
set_tests_properties(wine.Stop PROPERTIES FIXTURES_CLEANUP velmar_wine)

add_test(NAME pe.velmar
         COMMAND ${VELMAR_PE_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/check_pe.py
                 ${VELMAR_LOADED_LIBRARY} ${PROJECT_VERSION})

# The full sweep of 2^32 arguments takes about 47 s on two cores, under
# Wine as natively; Windows builds check every third chunk of 2^22
# arguments and the last one (an odd stride, so that the chunks still
# spread evenly over the threads), and Linux builds check them all.
set_tests_properties(library.Sweep PROPERTIES ENVIRONMENT VELMAR_SWEEP_STRIDE=3)
