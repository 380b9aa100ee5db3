# Cross build for 64-bit big-endian IBM Z Linux; tests run under qemu-s390x.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(VELMAR_CROSS_TRIPLE s390x-linux-gnu)
set(VELMAR_CROSS_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
