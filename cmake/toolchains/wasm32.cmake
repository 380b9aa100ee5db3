# WebAssembly (32-bit) with clang and lld: the library as a freestanding
# module, velmar.wasm, for JavaScript hosts; its tests run under Node. The
# wasm32-wasi target brings the C++ library's headers (Debian's
# libc++-14-dev-wasm32) for <bit>; nothing of WASI or of its C library is
# linked, and the module imports nothing.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET wasm32-wasi)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
# There are no start files or C library to link a trial program with.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
