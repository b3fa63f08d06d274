# Cross-building for another Debian architecture with Debian's cross compilers, against a
# sysroot of Debian's packages for it (tools/debian-sysroot.sh). Included by the toolchain file
# of each architecture, which sets first:
#   CMAKE_SYSTEM_PROCESSOR, KELVRA_CROSS_TRIPLET (the GNU triplet, also Debian's multiarch
#   folder), KELVRA_DEBIAN_ARCH (Debian's name) and KELVRA_QEMU_CPU (qemu-user's name).
#
#   cmake -DCMAKE_TOOLCHAIN_FILE=platforms/debian/<triplet>.cmake \
#         -DKELVRA_SYSROOT=$(tools/debian-sysroot.sh <Debian arch>) ...
#
# KELVRA_SYSROOT holds root/ (the unpacked packages) and dpkg/ (their dpkg database). Headers,
# libraries, CMake package files and pkg-config files are taken from root/ only, never from
# this machine's own. Built programs (the tests' discovery, ctest) run under qemu's user-mode
# emulator.
set(CMAKE_SYSTEM_NAME Linux)

if(NOT KELVRA_SYSROOT)
  message(FATAL_ERROR "Set KELVRA_SYSROOT to the folder tools/debian-sysroot.sh "
                      "${KELVRA_DEBIAN_ARCH} prints")
endif()
# try_compile's projects read the toolchain file again and need the sysroot too.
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

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${KELVRA_QEMU_CPU} -L ${CMAKE_SYSROOT})

# The sysroot's dpkg database, which the install tests' scratch dpkg takes the dependencies'
# records from.
set(KELVRA_DEB_ADMINDIR ${KELVRA_SYSROOT}/dpkg)
