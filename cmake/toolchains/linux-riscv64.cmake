# Cross build for 64-bit RISC-V Linux; tests run under qemu-riscv64.
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(VELMAR_CROSS_TRIPLE riscv64-linux-gnu)
set(VELMAR_CROSS_QEMU qemu-riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
