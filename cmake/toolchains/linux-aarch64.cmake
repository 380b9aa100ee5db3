# Cross build for 64-bit Arm Linux; tests run under qemu-aarch64.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(VELMAR_CROSS_TRIPLE aarch64-linux-gnu)
set(VELMAR_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
