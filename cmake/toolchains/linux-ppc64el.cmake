# Cross build for 64-bit little-endian POWER Linux; tests run under
# qemu-ppc64le.
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(VELMAR_CROSS_TRIPLE powerpc64le-linux-gnu)
set(VELMAR_CROSS_QEMU qemu-ppc64le)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
