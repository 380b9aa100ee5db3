# NaN arguments of the arc tangent against a table of expected bits, in
# every build that tests the library: the g++ builds (tests/) and clang's
# fuzzing build (tests/fuzz/).
add_executable(velmar_atan2_nan_test ${CMAKE_CURRENT_LIST_DIR}/../atan2_nan_test.cpp)
target_link_libraries(velmar_atan2_nan_test PRIVATE velmar_objects)
velmar_test_flags(velmar_atan2_nan_test)
add_test(NAME atan2.NaNBits COMMAND velmar_atan2_nan_test)
