#!/bin/bash
# Cross-builds SDL2 and SDL2_image for 64-bit Windows from Debian's source packages, once per
# source version, and prints the two install prefixes as a CMake list (SDL2;SDL2_image).
#
#   platforms/windows/build-sdl.sh BUILD_DIR
#
# The sources are fetched by tools/debian-source.sh into BUILD_DIR/src, with its private apt
# state in BUILD_DIR/apt. The libraries are built shared and stripped; SDL2_image reads PNG
# only, through its own stb_image code. Each is built in a scratch folder beside its cache
# folder, $(tools/debian-source.sh cache-dir)/windows-x86_64/<package>-<version>/, and moved
# into place with a stamp when complete, so a later run skips it. Their licences, and those of
# the MinGW-w64 and GCC runtimes the game links in, go to BUILD_DIR/licenses.
set -euo pipefail
[ $# -eq 1 ] || { sed -n '2,12p' "$0" >&2; exit 2; }
here=$(cd "$(dirname "$0")/../.." && pwd)
mkdir -p "$1"
build=$(cd "$1" && pwd)
export KELVRA_APT_DIR=${KELVRA_APT_DIR:-$build/apt}
toolchain=$here/platforms/windows/mingw-w64-x86_64.cmake
cache=$("$here/tools/debian-source.sh" cache-dir)/windows-x86_64
jobs=$(nproc 2>/dev/null || echo 2)
work=$build
install_options=(--strip)
# shellcheck source=tools/lib/cached-cmake-build.sh
. "$here/tools/lib/cached-cmake-build.sh"

# shellcheck source=tools/lib/shipped-sdl.sh
. "$here/tools/lib/shipped-sdl.sh"
suite=$sdl_suite

# The same for both: cross-compiled with the project's toolchain file, a release build.
windows_build() {
    local package=$1 prefix_path=$2
    shift 2
    cached_cmake_build "$package" -G "Unix Makefiles" -Wno-dev \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_PREFIX_PATH="$prefix_path" "$@"
}

sdl2=$(windows_build libsdl2 "" -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF)
image=$(windows_build libsdl2-image "$sdl2" "${sdl_image_png_only[@]}")
# The licences of what the zip and the installer carry beside the game, into BUILD_DIR/licenses
# for the build to install: SDL's and SDL_image's, and those of the MinGW-w64 runtime and of
# GCC's runtime (with its runtime library exception), which the exe links in, from their Debian
# packages' copyright files.
copy_sdl_licences "$build/licenses" "$build/src"
cp /usr/share/doc/mingw-w64-common/copyright "$build/licenses/mingw-w64.txt"
cp /usr/share/doc/gcc-mingw-w64-base/copyright "$build/licenses/gcc-mingw-w64.txt"
echo "$sdl2;$image"
