# Cross-building for 64-bit Windows with Debian's MinGW-w64 compilers (g++-mingw-w64-x86-64).
#
#   cmake -DCMAKE_TOOLCHAIN_FILE=platforms/windows/mingw-w64-x86_64.cmake -DCMAKE_PREFIX_PATH=<cross prefix> ...
#
# Libraries and headers are looked up only under the MinGW sysroot and the prefixes given in
# CMAKE_PREFIX_PATH (the cross-built SDL2 and SDL2_image), never among the host's.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KELVRA_MINGW_TRIPLET x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${KELVRA_MINGW_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${KELVRA_MINGW_TRIPLET}-g++)
set(CMAKE_RC_COMPILER ${KELVRA_MINGW_TRIPLET}-windres)
set(CMAKE_STRIP ${KELVRA_MINGW_TRIPLET}-strip CACHE FILEPATH "strip for Windows binaries")

# The prefixes given in CMAKE_PREFIX_PATH are roots too, or the ONLY modes below would look for
# them inside the MinGW sysroot.
set(CMAKE_FIND_ROOT_PATH /usr/${KELVRA_MINGW_TRIPLET} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
