# Cross build for 32-bit x86 Linux. Every double operation must be an SSE2
# instruction: x87 arithmetic would round to extended precision first, and
# the library refuses to build that way.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(VELMAR_CROSS_TRIPLE i686-linux-gnu)
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
# The tests run on the x86-64 processor itself, which executes 32-bit x86
# code, through the cross toolchain's dynamic loader and C library (the
# -L sysroot of the other cross builds). qemu-i386 (Debian's 7.2) hangs in
# the first thread a program starts.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/${VELMAR_CROSS_TRIPLE}/lib/ld-linux.so.2
    --library-path /usr/${VELMAR_CROSS_TRIPLE}/lib)
