# Cross build for 64-bit Windows with clang for the MSVC ABI and lld-link.
# There is no MSVC runtime or Windows SDK here: the library needs neither,
# and programs that need a C or C++ runtime (tests, tools) are built by a
# nested build with VELMAR_HOST_TOOLCHAIN instead.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(CMAKE_C_COMPILER clang)
set(CMAKE_C_COMPILER_TARGET x86_64-pc-windows-msvc)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_COMPILER_TARGET x86_64-pc-windows-msvc)
set(CMAKE_RC_COMPILER llvm-rc)
set(CMAKE_AR llvm-ar CACHE FILEPATH "Archiver")

# Compiler checks cannot link programs without a C runtime.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
# No C runtime is selected: the objects get no -D_DLL/-D_MT and no default
# library directive (an empty generator expression, as an empty value
# would mean CMake's default).
set(CMAKE_MSVC_RUNTIME_LIBRARY "$<0:>")
# No system import libraries exist; nothing links them by default.
set(CMAKE_C_STANDARD_LIBRARIES "")
set(CMAKE_CXX_STANDARD_LIBRARIES "")

set(VELMAR_HOST_TOOLCHAIN ${CMAKE_CURRENT_LIST_DIR}/windows-mingw.cmake)
