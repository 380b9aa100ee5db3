# Floating-point flags shared by every target that computes results: each
# source operation stays one IEEE-754 double operation (no contraction into
# fused multiply-add, no fast-math), and the square root builtin becomes the
# hardware instruction because it need not set errno.
# -frounding-math keeps the operations exact under the caller's rounding
# mode too: without it clang rewrites hi - p / 60.0 as hi + p / -60.0, which
# gives the same double only when rounding to nearest (a directed rounding
# of a negated quotient is the opposite rounding of the quotient).
# -fno-fast-math comes first: it would turn math-errno back on.
# WebAssembly has one rounding mode, to nearest even, and clang would only
# warn that it overrides -frounding-math there.
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "wasm32")
  set(VELMAR_WASM ON)
  set(VELMAR_FP_FLAGS -fno-fast-math -ffp-contract=off -fno-math-errno)
else()
  set(VELMAR_FP_FLAGS -fno-fast-math -ffp-contract=off -fno-math-errno -frounding-math)
endif()

# Library code is freestanding: no exceptions, RTTI or hosted runtime.
set(VELMAR_FREESTANDING_FLAGS -ffreestanding -fno-exceptions -fno-rtti
    -fno-stack-protector -fvisibility=hidden)

set(VELMAR_SANITIZE_FLAGS -fsanitize=address,undefined,float-cast-overflow
    -fno-sanitize-recover=all -fno-omit-frame-pointer)

# Paths under the source and build directories are recorded relative to
# them (in debug information and __FILE__), so that builds of the same tree
# in different folders give the same bytes. clang records the compile
# command with its debug information, so there the build directory must not
# appear in the command either: the compilation directory is given as ".".
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(VELMAR_PREFIX_MAP_FLAGS -ffile-compilation-dir=. -ffile-prefix-map=${PROJECT_SOURCE_DIR}/=)
else()
  # The build directory comes last: it may lie inside the source directory,
  # and GCC uses the last map that matches.
  set(VELMAR_PREFIX_MAP_FLAGS -ffile-prefix-map=${PROJECT_SOURCE_DIR}/=
      -ffile-prefix-map=${PROJECT_BINARY_DIR}/=)
endif()

# The fuzzers (clang only): the code they run is instrumented for
# libFuzzer and checked by the sanitizers; the fuzzers link libFuzzer's main.
set(VELMAR_FUZZ_FLAGS -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
    -fno-omit-frame-pointer)
set(VELMAR_FUZZ_LINK_FLAGS -fsanitize=fuzzer,address,undefined)

# Warnings on the project's own code (library, tests, tool, benchmarks), the
# same set under g++ and clang; with VELMAR_WERROR they fail the build.
# GoogleTest, Google Benchmark, CLI11 and libFuzzer come in as system
# headers, whose warnings the compilers do not report.
set(VELMAR_WARNING_FLAGS -Wall -Wextra -Wshadow -Wconversion)
if(VELMAR_WERROR)
  list(APPEND VELMAR_WARNING_FLAGS -Werror)
endif()
function(velmar_warnings target)
  target_compile_options(${target} PRIVATE ${VELMAR_WARNING_FLAGS})
endfunction()

# Test programs follow the library's floating-point rules, so that reference
# computations in tests round exactly as the library does; the sanitizer
# builds check them as they check the library.
function(velmar_test_flags target)
  target_compile_options(${target} PRIVATE ${VELMAR_FP_FLAGS})
  velmar_warnings(${target})
  if(VELMAR_SANITIZE)
    target_compile_options(${target} PRIVATE ${VELMAR_SANITIZE_FLAGS})
    target_link_options(${target} PRIVATE ${VELMAR_SANITIZE_FLAGS})
  endif()
endfunction()
