# Cross-building for 64-bit Arm Linux (Raspberry Pi OS 64-bit, Debian arm64) with Debian's
# cross compilers (g++-aarch64-linux-gnu), against a sysroot of Debian's arm64 packages:
#
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
#         -DKELVRA_SYSROOT=$(tools/debian-sysroot.sh arm64) ...
#
# KELVRA_SYSROOT holds root/ (the unpacked packages) and dpkg/ (their dpkg database). Headers,
# libraries, CMake package files and pkg-config files are taken from root/ only, never from
# this machine's own. Built programs (the tests' discovery, ctest) run under qemu's user-mode
# emulator.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(KELVRA_CROSS_TRIPLET aarch64-linux-gnu)
set(KELVRA_DEBIAN_ARCH arm64)

if(NOT KELVRA_SYSROOT)
  message(FATAL_ERROR "Set KELVRA_SYSROOT to the folder tools/debian-sysroot.sh arm64 prints")
endif()
# try_compile's projects read this file again and need the sysroot too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KELVRA_SYSROOT)

set(CMAKE_SYSROOT ${KELVRA_SYSROOT}/root)
set(CMAKE_C_COMPILER ${KELVRA_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${KELVRA_CROSS_TRIPLET}-g++)

set(CMAKE_FIND_ROOT_PATH ${CMAKE_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config (the fallback when SDL's CMake files are missing) reads only the sysroot's files.
set(ENV{PKG_CONFIG_LIBDIR}
    "${CMAKE_SYSROOT}/usr/lib/${KELVRA_CROSS_TRIPLET}/pkgconfig:${CMAKE_SYSROOT}/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} ${CMAKE_SYSROOT})
set(ENV{PKG_CONFIG_PATH} "")

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L ${CMAKE_SYSROOT})

# The .deb: Debian's name for the architecture, and where dpkg-shlibdeps finds the libraries
# the game links and the packages they come from (packaging/install.cmake).
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${KELVRA_DEBIAN_ARCH})
set(KELVRA_DEB_ADMINDIR ${KELVRA_SYSROOT}/dpkg)
set(KELVRA_DEB_LIBRARY_DIRS ${CMAKE_SYSROOT}/lib/${KELVRA_CROSS_TRIPLET}
    ${CMAKE_SYSROOT}/usr/lib/${KELVRA_CROSS_TRIPLET})
