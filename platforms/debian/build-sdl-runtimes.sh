#!/bin/bash
# Builds the SDL2 runtimes that Linux players have besides Debian 12's own, from Debian's source
# packages: Debian 13's SDL 2.32 (libsdl2) and its sdl2-compat on SDL 3.2 (sdl2-compat,
# libsdl3), and Debian testing's sdl2-compat on SDL 3.4, which is what libsdl2-2.0-0 is there.
# Each is built once, shared, with its X11 and Wayland video drivers and without tests, into the
# cache of tools/debian-source.sh:
#
#   $(tools/debian-source.sh cache-dir)/linux-x86_64/<package>-<debian version>/lib/...
#
# A folder is built in a temporary folder beside it and moved into place with a stamp, so a
# second run, or a run after an interrupted one, skips what is complete and rebuilds the rest.
#
#   platforms/debian/build-sdl-runtimes.sh WORKDIR
#
# WORKDIR holds the fetched sources, the build trees and the private apt state. The script
# prints one line per package, "<suite> <package> <version> <folder>", for the test runner, or
# "<suite> unavailable" where the testing suite's could not be built.
# SUITES: $KELVRA_SDL_SUITE, default trixie (Debian 13), and $KELVRA_SDL_TESTING_SUITE, default
# forky (testing when this was written), named by codename so a run means the same release.
set -euo pipefail
cd "$(dirname "$0")/../.."
[ $# -eq 1 ] || { sed -n '2,20p' "$0" >&2; exit 2; }
work=$(mkdir -p "$1" && cd "$1" && pwd)
jobs=$(nproc 2>/dev/null || echo 2)
export KELVRA_APT_DIR=${KELVRA_APT_DIR:-$work/apt}
cache=$(tools/debian-source.sh cache-dir)/linux-x86_64
# shellcheck source=tools/lib/cached-cmake-build.sh
. tools/lib/cached-cmake-build.sh

# build PACKAGE PREFIX_PATH CMAKE_OPTIONS...: builds one source package unless its folder is
# complete, and prints its line.
build() {
    local package=$1 prefix_path=$2 folder
    shift 2
    folder=$(cached_cmake_build "$package" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_PREFIX_PATH="$prefix_path" -DCMAKE_INSTALL_LIBDIR=lib "$@") || return 1
    echo "$suite $package $(cat "$folder/.complete") $folder"
}

# The same choices for every build: a shared library only, both of the Linux desktop's video
# drivers asked for by name, nothing of the packages' tests or examples.
suite=${KELVRA_SDL_SUITE:-trixie}
testing=${KELVRA_SDL_TESTING_SUITE:-forky}
build libsdl2 "" -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF -DSDL_TESTS=OFF \
    -DSDL_X11=ON -DSDL_WAYLAND=ON -DSDL_WAYLAND_LIBDECOR=ON -DSDL2_DISABLE_SDL2MAIN=ON
for suite in "$suite" "$testing"; do
    # sdl2-compat compiles against SDL3's headers and loads libSDL3.so.0 when the game starts.
    if sdl3=$(build libsdl3 "" -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST_LIBRARY=OFF \
        -DSDL_TESTS=OFF -DSDL_EXAMPLES=OFF -DSDL_X11=ON -DSDL_WAYLAND=ON \
        -DSDL_WAYLAND_LIBDECOR=ON) &&
        compat=$(build sdl2-compat "${sdl3##* }" -DSDL2COMPAT_TESTS=OFF -DSDL2COMPAT_STATIC=OFF); then
        printf '%s\n%s\n' "$sdl3" "$compat"
    elif [ "$suite" = "$testing" ]; then
        # Testing changes every day, and an archive may list sources it does not have yet:
        # its runtime is then left out, and the test runner says so.
        echo "build-sdl-runtimes: $suite's sdl2-compat on SDL3 could not be built (above)" >&2
        echo "$suite unavailable"
    else
        exit 1
    fi
done
