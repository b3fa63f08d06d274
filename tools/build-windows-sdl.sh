#!/bin/bash
# Cross-builds SDL2 and SDL2_image for 64-bit Windows from Debian's source packages, once per
# source version, and prints the two install prefixes as a CMake list (SDL2;SDL2_image).
#
#   tools/build-windows-sdl.sh BUILD_DIR
#
# The sources are fetched by tools/debian-source.sh into BUILD_DIR/src, with its private apt
# state in BUILD_DIR/apt. The libraries are built shared and stripped; SDL2_image reads PNG
# only, through its own stb_image code. Each is built in a scratch folder beside its cache
# folder, $(tools/debian-source.sh cache-dir)/windows-x86_64/<package>-<version>/, and moved
# into place with a stamp when complete, so a later run skips it.
set -euo pipefail
[ $# -eq 1 ] || { sed -n '2,11p' "$0" >&2; exit 2; }
here=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
build=$(cd "$1" && pwd)
export KELVRA_APT_DIR=${KELVRA_APT_DIR:-$build/apt}
suite=bookworm
toolchain=$here/cmake/mingw-w64-x86_64.cmake
cache=$("$here/tools/debian-source.sh" cache-dir)/windows-x86_64
jobs=$(nproc 2>/dev/null || echo 2)
work=$build
install_options=(--strip)
# shellcheck source=tools/cached-cmake-build.sh
. "$here/tools/cached-cmake-build.sh"

# The package file asks for libpng whenever PNG is on, even when the PNG code is stb_image's and
# nothing links libpng: ask for it only without a built-in backend.
prepare_source() {
    local source=$1 package=$2
    [ "$package" = libsdl2-image ] || return 0
    sed -i 's/^if(SDL2IMAGE_PNG AND NOT SDL2IMAGE_VENDORED AND NOT TARGET PNG::PNG)$/if(SDL2IMAGE_PNG AND NOT SDL2IMAGE_BACKEND_STB AND NOT SDL2IMAGE_BACKEND_WIC AND NOT SDL2IMAGE_BACKEND_IMAGEIO AND NOT SDL2IMAGE_VENDORED AND NOT TARGET PNG::PNG)/' \
        "$source/SDL2_imageConfig.cmake.in"
    grep -q 'SDL2IMAGE_PNG AND NOT SDL2IMAGE_BACKEND_STB' "$source/SDL2_imageConfig.cmake.in" ||
        { echo "build-windows-sdl: the libpng condition in $source was not found" >&2; return 1; }
}

# The same for both: cross-compiled with the project's toolchain file, a release build.
windows_build() {
    local package=$1 prefix_path=$2
    shift 2
    cached_cmake_build "$package" -G "Unix Makefiles" -Wno-dev \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_PREFIX_PATH="$prefix_path" "$@"
}

sdl2=$(windows_build libsdl2 "" -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF)
image=$(windows_build libsdl2-image "$sdl2" -DBUILD_SHARED_LIBS=ON -DSDL2IMAGE_VENDORED=OFF \
    -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_DEPS_SHARED=OFF -DSDL2IMAGE_BACKEND_STB=ON \
    -DSDL2IMAGE_BACKEND_WIC=OFF -DSDL2IMAGE_PNG=ON -DSDL2IMAGE_PNG_SAVE=OFF \
    -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_BMP=OFF -DSDL2IMAGE_GIF=OFF -DSDL2IMAGE_JPG=OFF \
    -DSDL2IMAGE_JPG_SAVE=OFF -DSDL2IMAGE_JXL=OFF -DSDL2IMAGE_LBM=OFF -DSDL2IMAGE_PCX=OFF \
    -DSDL2IMAGE_PNM=OFF -DSDL2IMAGE_QOI=OFF -DSDL2IMAGE_SVG=OFF -DSDL2IMAGE_TGA=OFF \
    -DSDL2IMAGE_TIF=OFF -DSDL2IMAGE_WEBP=OFF -DSDL2IMAGE_XCF=OFF -DSDL2IMAGE_XPM=OFF \
    -DSDL2IMAGE_XV=OFF)
echo "$sdl2;$image"
