# Cross-building for 32-bit Arm Linux with hardware floating point: Debian 12 armhf (ARMv7),
# with Debian's g++-arm-linux-gnueabihf (see platforms/debian/debian-cross.cmake):
#
#   cmake -DCMAKE_TOOLCHAIN_FILE=platforms/debian/arm-linux-gnueabihf.cmake \
#         -DKELVRA_SYSROOT=$(tools/debian-sysroot.sh armhf) ...
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(KELVRA_CROSS_TRIPLET arm-linux-gnueabihf)
set(KELVRA_DEBIAN_ARCH armhf)
set(KELVRA_QEMU_CPU arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
