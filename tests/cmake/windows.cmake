# Tests only Windows builds have: the DLL's boundary as the loader and a
# host see it, and the image itself. Every test program of this directory
# runs under Wine.

add_executable(velmar_boundary_tests windows_boundary_test.cpp)
target_link_libraries(velmar_boundary_tests PRIVATE velmar_test_host GTest::gtest_main
                                                    Threads::Threads)
velmar_test_flags(velmar_boundary_tests)
velmar_add_suites(velmar_boundary_tests windows "" Boundary)

get_property(velmar_wine_programs DIRECTORY PROPERTY TESTS)
velmar_wine_tests(${velmar_wine_programs})

add_test(NAME wine.Boot COMMAND ${VELMAR_WINE_RUN} --boot ${VELMAR_WINE_PREFIX})
set_tests_properties(wine.Boot PROPERTIES FIXTURES_SETUP velmar_wine)
add_test(NAME wine.Stop COMMAND ${VELMAR_WINE_RUN} --stop ${VELMAR_WINE_PREFIX})
set_tests_properties(wine.Stop PROPERTIES FIXTURES_CLEANUP velmar_wine)

add_test(NAME pe.velmar
         COMMAND ${VELMAR_PE_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/binary/check_pe.py
                 ${VELMAR_LOADED_LIBRARY} ${PROJECT_VERSION})

# The full sweep of 2^32 arguments takes about 47 s on two cores, under
# Wine as natively; Windows builds check every third chunk of 2^22
# arguments and the last one (an odd stride, so that the chunks still
# spread evenly over the threads), and Linux builds check them all.
set_tests_properties(library.Sweep PROPERTIES ENVIRONMENT VELMAR_SWEEP_STRIDE=3)
