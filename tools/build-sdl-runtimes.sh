#!/bin/bash
# Builds the SDL2 runtimes that Linux players have besides Debian 12's own, from Debian's source
# packages: SDL 2.32 (libsdl2), and sdl2-compat on top of SDL3 (sdl2-compat, libsdl3), all three
# from one suite. Each is built once, shared, with its X11 and Wayland video drivers and without
# tests, into the cache of tools/debian-source.sh:
#
#   $(tools/debian-source.sh cache-dir)/linux-x86_64/<package>-<debian version>/lib/...
#
# A folder is built in a temporary folder beside it and moved into place with a stamp, so a
# second run, or a run after an interrupted one, skips what is complete and rebuilds the rest.
#
#   tools/build-sdl-runtimes.sh WORKDIR
#
# WORKDIR holds the fetched sources, the build trees and the private apt state. The script
# prints one line per package, "<package> <version> <folder>", for the test runner to read.
# SUITE: $KELVRA_SDL_SUITE, default trixie (Debian 13), whose files download from here.
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -eq 1 ] || { sed -n '2,16p' "$0" >&2; exit 2; }
work=$(mkdir -p "$1" && cd "$1" && pwd)
suite=${KELVRA_SDL_SUITE:-trixie}
jobs=$(nproc 2>/dev/null || echo 2)
export KELVRA_APT_DIR=${KELVRA_APT_DIR:-$work/apt}
cache=$(tools/debian-source.sh cache-dir)/linux-x86_64
# shellcheck source=tools/cached-cmake-build.sh
. tools/cached-cmake-build.sh

# build PACKAGE PREFIX_PATH CMAKE_OPTIONS...: builds one source package unless its folder is
# complete, and prints its line.
build() {
    local package=$1 prefix_path=$2 folder
    shift 2
    folder=$(cached_cmake_build "$package" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_PREFIX_PATH="$prefix_path" -DCMAKE_INSTALL_LIBDIR=lib "$@")
    echo "$package $(cat "$folder/.complete") $folder"
}

# The same choices for every build: a shared library only, both of the Linux desktop's video
# drivers asked for by name, nothing of the packages' tests or examples.
build libsdl2 "" -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF -DSDL_TESTS=OFF \
    -DSDL_X11=ON -DSDL_WAYLAND=ON -DSDL_WAYLAND_LIBDECOR=ON -DSDL2_DISABLE_SDL2MAIN=ON
sdl3=$(build libsdl3 "" -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST_LIBRARY=OFF -DSDL_TESTS=OFF \
    -DSDL_EXAMPLES=OFF -DSDL_X11=ON -DSDL_WAYLAND=ON -DSDL_WAYLAND_LIBDECOR=ON)
echo "$sdl3"
# sdl2-compat compiles against SDL3's headers and loads libSDL3.so.0 when the game starts.
build sdl2-compat "${sdl3##* }" -DSDL2COMPAT_TESTS=OFF -DSDL2COMPAT_STATIC=OFF
