# Cross build for Linux on another processor with Debian's cross toolchain
# for VELMAR_CROSS_TRIPLE (set by the including toolchain file). Programs of
# the build run under qemu-user with the toolchain's own C and C++ runtimes
# (the -L sysroot), so ctest runs the tests as on the target itself.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${VELMAR_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${VELMAR_CROSS_TRIPLE}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${VELMAR_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR ${VELMAR_CROSS_QEMU} -L /usr/${VELMAR_CROSS_TRIPLE})
