# Cross-building for 64-bit Arm Linux: Raspberry Pi OS 64-bit, which is Debian 12 arm64, with
# Debian's g++-aarch64-linux-gnu (see platforms/debian/debian-cross.cmake):
#
#   cmake -DCMAKE_TOOLCHAIN_FILE=platforms/debian/aarch64-linux-gnu.cmake \
#         -DKELVRA_SYSROOT=$(tools/debian-sysroot.sh arm64) ...
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(KELVRA_CROSS_TRIPLET aarch64-linux-gnu)
set(KELVRA_DEBIAN_ARCH arm64)
set(KELVRA_QEMU_CPU aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
